// The receiving side: names from every protocol (Modem7, header blocks, Ymodem block 0), the
// start characters and their fallbacks, frame validation, replies (windowed, NAK pending,
// MegaLink's withheld ACKs), records written through the disk buffer, truncation to an
// announced size with the announced time stamp, and the end of each file.
#include <algorithm>
#include <cstring>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/dos_fs.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "transfer/engine.h"
#include "transfer/received_names.h"
#include "transfer/status_box.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {
constexpr int64_t kUnknownSize = 999999999;
enum class NameResult { Name, End, Fail };
enum Reply : uint8_t { kNone = 0, kAck = ctl::ACK, kNak = ctl::NAK };
} // namespace

struct Receiver {
  Transfer &t;
  ProtocolFlags &f;
  Line line{t};
  Frame frame;
  std::string dir;
  std::string announced; // the name as received, cleaned
  FileHeader header;
  bool headerSeen = false;
  int headerAttempts = 8;

  std::unique_ptr<platform::File> file;
  std::string path;
  int64_t remaining = kUnknownSize;
  bool sizeKnown = false;
  // The announced time stamp: Ymodem's in seconds since the epoch (-1 when none), or a header
  // block's as DOS date and time words in local time.
  int64_t mtime = -1;
  bool localStamp = false;
  uint16_t stampDate = 0, stampTime = 0;
  bool stamped = false;
  size_t diskRecords = 0;
  int lastGood = 0;
  int expected = 1;
  bool nakPending = false;
  bool blockRefused = false; // a block-sized frame got a NAK and nothing has replaced it yet
  int dropped = 0;
  int withheld = 0;
  uint8_t startChar = 'C';
  int blockLen = 133;
  // Where the program finds what it runs and reads, as noted before the download directory
  // became current (or now, when nobody noted it).
  ReceivedNames names;

  explicit Receiver(Transfer &tr)
      : t(tr), f(tr.flags),
        names(tr.receivedNames ? *tr.receivedNames : ReceivedNames(tr.services_, tr.settings_)) {}

  serial::SerialPort &port() { return t.port_; }
  screen::Screen &scr() { return t.screen_; }
  bool carrier() const { return t.impl_->carrier; }
  bool host() const { return t.state_.hostMode(); }
  uint8_t first() const { return frame.length > 0 ? frame.bytes[0] : 0; }

  StatusPace pace;

  void status(bool force = false) {
    t.st_.block = expected & 0xff;
    if (pace.due(t.services_.clock().nowMs(), force))
      showAt(scr(), 6, 6,
             receiverRow(t.st_, frame.length > 1 ? frame.bytes[1] : 0,
                         elapsedText(t.services_.elapsedSince(t.st_.startTime))));
    if (host() && t.minutesLeft &&
        t.services_.elapsedSince(t.st_.startTime) / 6000 > t.minutesLeft())
      t.impl_->carrier = false;
  }

  void showError(const std::string &text) {
    t.st_.lastError = text;
    clearRow(scr(), 8);
    showAt(scr(), 2, 8, text + " at block #" + std::to_string(t.st_.records));
  }

  // An error in a frame: shown, counted, and answered with NAK (or the transfer ends).
  Reply error(const std::string &text) {
    showError(text);
    ++t.st_.totalErrors;
    if (!f.megaLink)
      ++t.st_.consecutiveErrors;
    if (t.st_.consecutiveErrors > 9 || t.st_.totalErrors > 40) {
      if (!t.continueAfterErrors())
        return kNone;
    }
    return kNak;
  }

  void sendQuotedBlock(uint8_t reply, int block) {
    uint8_t bytes[3] = {reply, uint8_t(block), uint8_t(~block)};
    if (f.megaLink) {
      std::vector<uint8_t> out;
      bool mark = false;
      quoteBytes(t.impl_->quotes, bytes, 3, mark, out);
      line.send(out.data(), out.size());
    } else {
      line.send(bytes, 3);
    }
  }

  void sendReply(Reply reply, int block) {
    if (reply == kNone)
      return;
    if (reply == kNak)
      port().purgeOutput();
    if (!f.windowed) {
      if (reply == kNak)
        line.waitSilence(500, 10000);
      line.send(uint8_t(reply));
      return;
    }
    if (reply == kNak) {
      nakPending = true;
      dropped = 0;
    } else {
      nakPending = false;
      if (f.megaLink && !t.impl_->nakSent && withheld < 32000) {
        ++withheld;
        return;
      }
    }
    if (f.sliding)
      sendQuotedBlock(uint8_t(reply), block);
    else {
      uint8_t bytes[2] = {uint8_t(reply), uint8_t(block & 3)};
      line.send(bytes, 2);
    }
    if (reply == kNak) {
      port().drainAndPurge();
      if (f.megaLink)
        line.waitSilence(120, 10000);
      t.impl_->nakSent = true;
    }
  }

  // --- writing ---

  void setStamp() {
    if (stamped || !file)
      return;
    stamped = true;
    applyStamp();
  }

  void applyStamp() {
    if (localStamp)
      file->setLocalTime(stampDate, stampTime);
    else if (mtime >= 0)
      file->setTime(mtime);
  }

  bool flush(size_t bytes) {
    size_t records = diskRecords;
    diskRecords = 0;
    if (bytes == 0 || !file)
      return true;
    bool slow = t.settings_.DM.rfind("S", 0) == 0;
    bool held = false;
    if (f.windowed && slow) {
      port().drainOutput();
      if (!f.seaLink) {
        port().sendXoff();
        held = true;
      }
      line.waitSilence(1000, 10000);
    }
    bool rts = core::isTrue(t.settings_.RS);
    if (rts) {
      port().setRts(false);
      line.delay(1);
    }
    long n = file->write(t.impl_->disk.data(), bytes);
    if (rts)
      port().setRts(true);
    if (held)
      port().sendXonIfHeld();
    (void)records;
    if (n <= 0) {
      t.services_.reportCannot("write to disk");
      if (!host() && t.services_.keyReaderSet())
        t.services_.readKey();
      t.impl_->carrier = false;
      return false;
    }
    return true;
  }

  void writeRecords(const uint8_t *data, int count) {
    size_t cap = t.impl_->disk.size() / 128;
    for (int r = 0; r < count; ++r) {
      if (sizeKnown && remaining <= 0)
        return; // the padding after the announced end
      std::memcpy(t.impl_->disk.data() + diskRecords * 128, data + r * 128, 128);
      ++diskRecords;
      if (!sizeKnown || remaining > 128) {
        if (sizeKnown)
          remaining -= 128;
        if (diskRecords >= cap && !flush(diskRecords * 128))
          return;
      } else {
        if (!flush((diskRecords - 1) * 128 + size_t(remaining)))
          return;
        remaining = 0;
        setStamp();
      }
    }
  }

  // --- validation ---

  void takeHeader(const FileHeader &h) {
    remaining = h.size;
    sizeKnown = true;
    localStamp = true;
    stampDate = h.dosDate;
    stampTime = h.dosTime;
    if (h.size < 0x3E8000)
      showAt(scr(), 2, 12, estimateText(h.size, port().connectBps));
  }

  Reply validate() {
    if (frame.length < 3 || frame.bytes[2] != uint8_t(~frame.bytes[1]))
      return error("Complement Error");
    uint8_t start = frame.bytes[0];
    int num = frame.bytes[1];
    if (start == ctl::SYN && lastGood == 0 && t.st_.records == 0 && num == 0) {
      int mode = frame.length == 132 ? kChecksum : f.checkMode;
      auto h = parseTelinkHeader(frame);
      if (!checkValueOk(frame, mode, false) || !h)
        return error("Checksum/CRC Error");
      takeHeader(*h);
      return kAck;
    }
    if (!checkValueOk(frame, f.checkMode, t.impl_->crc32Ones))
      return error("Checksum/CRC Error");
    if (num == (lastGood & 0xff)) {
      blockRefused = false; // the sender is repeating what we hold: it goes on from there
      if (f.windowed) {
        // A header whose ACK was lost comes again: answer it again, or the sender gives up.
        if (f.sliding && num == 0 && t.st_.records == 0)
          sendQuotedBlock(ctl::ACK, 0);
        return kNone;
      }
      showError("Duplicate Block Received");
      return kAck;
    }
    if (num == (expected & 0xff)) {
      int records = 0;
      if (start == ctl::SOH && frame.length == blockLen)
        records = 1;
      else if (start == ctl::STX && frame.length == 1029)
        records = 8;
      else if (start == ctl::MEGA && frame.length == 519)
        records = 4;
      if (records == 0) {
        bool known = start == ctl::SOH || start == ctl::STX || start == ctl::MEGA;
        return error(known ? "Block Length Error" : "Start of Header Error");
      }
      lastGood = num;
      expected = (num + 1) & 0xff;
      blockRefused = false;
      t.st_.consecutiveErrors = 0;
      t.st_.lastPacket = num;
      sendReplyFor(kAck);
      if (start == ctl::SOH || start == ctl::MEGA)
        t.impl_->nakSent = false;
      t.st_.records += records;
      writeRecords(frame.bytes + 3, records);
      return kNone; // already answered
    }
    // WXmodem names a block by its slot alone (number AND 3): a sender that took our NAK of the
    // block after a full window for the first block of that window sends again blocks we hold,
    // and a NAK would name the same slot once more. An ACK of the last good block moves it on.
    if (f.windowed && !f.sliding && lastGood > 0) {
      int behind = (lastGood - num) & 0xff;
      if (behind >= 1 && behind <= 3) {
        blockRefused = false;
        return kAck;
      }
    }
    if (nakPending) {
      bool after = num > expected || (expected > 245 && num < 10);
      if (after && dropped < 10) {
        ++dropped;
        return kNone;
      }
    }
    nakPending = false;
    return error("Block Sequence Error");
  }

  void sendReplyFor(Reply r) {
    if (r == kNone)
      return;
    if (t.settings_.DM.rfind("S", 0) == 0)
      line.delay(1000);
    sendReply(r, r == kAck ? lastGood : expected);
  }

  // --- names ---

  NameResult modem7Name(std::string &out) {
    uint8_t sum = ctl::SUB;
    port().drainAndPurge();
    line.send(ctl::NAK);
    std::string name;
    int naks = 1;
    bool any = false, begun = false;
    for (;;) {
      auto b = line.readByte(8000);
      if (!carrier())
        return NameResult::Fail;
      if (!b) {
        if (any || naks >= 10)
          return NameResult::Fail;
        line.send(ctl::NAK);
        ++naks;
        continue;
      }
      any = true;
      switch (*b) {
      case ctl::ACK:
        if (!begun) {
          begun = true;
          break;
        }
        out = modem7ToName(name);
        return NameResult::Name;
      case ctl::SUB:
        line.send(sum);
        break;
      case ctl::NAK:
      case ctl::NAME_REFUSED:
        name.clear();
        sum = ctl::SUB;
        begun = false;
        line.send(ctl::NAK);
        break;
      case ctl::EOT:
        line.send(ctl::ACK);
        return NameResult::End;
      case ctl::SOH:
      case ctl::STX:
      case ctl::SYN:
      case ctl::CAN:
        return NameResult::Fail;
      default:
        // Before the sender's ACK, a control character is no name's first letter but noise,
        // most likely the batch's EOT damaged on the line: acknowledged, the sender would take
        // the ACK for the EOT's and end while we wait for the rest of a name. Asked again, it
        // sends the EOT again.
        if (!begun && (*b < ' ' || *b == 0x7f)) {
          name.clear();
          sum = ctl::SUB;
          line.send(ctl::NAK);
          break;
        }
        line.send(ctl::ACK);
        name += char(*b);
        sum = uint8_t(sum + *b);
        if (name.size() > 20)
          return NameResult::Fail;
        break;
      }
    }
  }

  NameResult headerBlockName(std::string &out) {
    uint8_t start = 'C';
    f.checkMode = kCrc16;
    for (int attempt = 0; attempt < headerAttempts && carrier(); ++attempt) {
      uint8_t ask[3] = {start, 0x01, 0xFE};
      // Purged before the ask, not after it: a quick sender's header must not be thrown away.
      port().purgeInput();
      line.send(ask, 3);
      t.receiveFrame(frame, 133, 8000);
      if (frame.length > 0)
        start = ctl::NAK;
      uint8_t c = first();
      if (c == ctl::SOH && frame.length == 133) {
        if (frame.bytes[1] != 0 || frame.bytes[2] != 0xFF) {
          showError("Block Sequence Error");
          continue;
        }
        if (!checkValueOk(frame, kCrc16, false)) {
          showError("Checksum/CRC Error");
          continue;
        }
        auto h = parseTelinkHeader(frame);
        header = *h;
        headerSeen = true;
        t.impl_->crc32Ones = f.megaLink && h->crc32FromOnes;
        out = h->name;
        return NameResult::Name;
      }
      if (c == ctl::EOT) {
        if (f.megaLink) {
          uint8_t acks[3] = {ctl::ACK, ctl::ACK, ctl::ACK};
          line.send(acks, 3);
        } else {
          sendQuotedBlock(ctl::ACK, 0);
        }
        port().drainOutput();
        return NameResult::End;
      }
      // Two bytes and nothing more: the end of a batch. The last two bytes of a header whose
      // start was lost (what is left after hunting for one) are a bad header instead.
      if (frame.length == 2 && frame.skipped == 0) {
        t.impl_->interByteMs = 2000;
        if (attempt >= 1) {
          line.send('\r');
          return NameResult::End;
        }
        continue;
      }
      if (c == ctl::ETX || c == ctl::CAN)
        return NameResult::Fail;
      if (frame.length > 0)
        showError(c == ctl::SOH ? "Checksum/CRC Error" : "Start of Header Error");
    }
    return NameResult::Fail;
  }

  NameResult ymodemName(std::string &out) {
    for (int attempt = 0; attempt < headerAttempts && carrier(); ++attempt) {
      port().purgeInput();
      line.send('C');
      t.receiveFrame(frame, 133, 8000);
      uint8_t c = first();
      if (c == ctl::SOH || c == ctl::STX) {
        if (frame.bytes[1] != 0 || frame.bytes[2] != 0xFF) {
          showError("Block Sequence Error");
          continue;
        }
        if (!checkValueOk(frame, kCrc16, false)) {
          showError("Checksum/CRC Error");
          continue;
        }
        line.send(ctl::ACK);
        header = parseYmodemHeader(frame);
        headerSeen = true;
        if (header.name.empty())
          return NameResult::End;
        out = header.name;
        return NameResult::Name;
      }
      if (c == ctl::EOT) {
        // Our ACK of the last EOT was lost: the sender asks again.
        line.send(ctl::ACK);
        continue;
      }
      if (c == ctl::ETX || c == ctl::CAN)
        return NameResult::Fail;
      if (frame.length > 0)
        showError("Start of Header Error");
    }
    return NameResult::Fail;
  }

  NameResult nextName(std::string &out) {
    headerSeen = false;
    if (f.ymodemBatch)
      return ymodemName(out);
    if (f.seaLink || f.megaLink)
      return headerBlockName(out);
    return modem7Name(out);
  }

  // A name is refused when it is one of the protected files, a device, nothing usable, or a
  // program file where the program looks such files up.
  bool refused(const std::string &name, const std::string &full) {
    if (name.empty() || isRefusedName(name) || names.refused(full))
      return true;
    auto existing = t.services_.fs().open(full, platform::OpenMode::Read);
    if (existing && existing->isCharacterDevice())
      return true;
    if (t.services_.fs().isLink(full))
      return true; // it would write wherever the link points
    return false;
  }

  // --- one file ---

  bool start() {
    blockLen = 133;
    startChar = 'C';
    f.checkMode = f.megaLink ? kCrc32 : kCrc16;
    int threshold = host() ? 4 : 2;
    int maxAttempts = host() ? 8 : 6;
    if (f.sliding) {
      startChar = ctl::NAK;
    } else if (f.windowed) {
      startChar = 'W';
    } else if (t.checksumSwitch && !f.fileHeader && !f.oneK) {
      startChar = ctl::NAK;
      blockLen = 132;
      f.checkMode = kChecksum;
    }
    bool begun = false;
    for (int attempt = 0; attempt < maxAttempts && carrier(); ++attempt) {
      if (attempt > threshold) {
        if (startChar == 'C') {
          startChar = ctl::NAK;
          blockLen = 132;
          f.checkMode = kChecksum;
        } else if (startChar == 'W') {
          startChar = 'C';
        }
        f.windowed = f.sliding;
        threshold += 2;
      }
      if (!f.sliding) {
        port().purgeInput();
        line.send(startChar);
      } else if (attempt > 0) {
        uint8_t ask[3] = {startChar, 0x01, 0xFE};
        line.send(ask, 3);
      }
      if (!f.fileHeader)
        t.st_.startTime = t.services_.timeOfDay();
      // The first start character goes out at once: a sender already waiting answers it at
      // once. The second it used to wait beforehand is its answer's wait instead, so a sender
      // that was not yet listening gets the next one a second later, as it did.
      t.receiveFrame(frame, blockLen, attempt == 0 && !f.sliding ? 1000 : 8000);
      uint8_t c = first();
      if (c == ctl::SOH || c == ctl::STX || c == ctl::ETX || c == ctl::SYN || c == ctl::CAN ||
          c == ctl::MEGA || c == ctl::EOT) {
        begun = true;
        break;
      }
    }
    if (!begun)
      return false;
    std::string shown;
    char buf[80];
    auto named = [&](const char *fmt, const char *log) {
      std::snprintf(buf, sizeof buf, fmt, announced.c_str());
      shown = buf;
      t.name_ = log;
    };
    uint8_t c = first();
    if (c == ctl::SOH) {
      showAt(scr(), 1, 10, f.checkMode == kChecksum ? " Checksum Mode. " : " CRC Mode. ");
      if (f.sliding)
        named("  SEAlink: %s", "SEALNK");
      else if (f.windowed)
        named("  WXmodem Protocol.", "WXMODM");
      else if (f.fileHeader)
        named("  Modem7 Mode: %s", "MODEM7");
    } else if (c == ctl::STX) {
      if (f.fileHeader)
        named("  Ymodem Batch: %s", "BYMODM");
      else
        named("  Ymodem Protocol.", "YMODEM");
    } else if (c == ctl::SYN) {
      if (f.oneK)
        named("  1k Telink Mode: %s", "1kTLNK");
      else
        named("  Telink Mode: %s", "TELINK");
    } else if (c == ctl::MEGA) {
      named("  MegaLink: %s", "MEGLNK");
      showAt(scr(), 1, 10, t.impl_->crc32Ones ? " CRC-32f Mode. " : " CRC-32 Mode. ");
    } else if (c == ctl::ETX || c == ctl::CAN) {
      t.impl_->carrier = false;
    }
    if (f.ymodemBatch && c == ctl::SOH)
      named("  Ymodem Batch: %s", "BYMODM");
    if (!shown.empty())
      showAt(scr(), 16, 10, shown);
    return true;
  }

  // A short frame starting with CAN, or a lone EOT. An EOT before the announced size is
  // complete is a stray byte (a duplicate after a frame, say), not the end: it gets a NAK. So
  // does an EOT right after a block we refused: the sender must send that block again, and
  // one that ends instead took something else for our answer.
  bool endOfFileFrame() const {
    if (frame.length > 90)
      return false;
    if (first() == ctl::CAN)
      return true;
    return first() == ctl::EOT && frame.length == 1 && !(sizeKnown && remaining > 0) &&
           !blockRefused;
  }

  bool receiveOne(const std::string &target) {
    t.name_ = "XMODEM";
    t.st_ = TransferStats{};
    nakPending = false;
    blockRefused = false;
    dropped = withheld = 0;
    t.impl_->nakSent = false;
    path = target;
    if (!f.sliding)
      port().drainAndPurge();
    if (t.createReceived) {
      bool exists = false;
      file = t.createReceived(path, exists);
      if (!file) {
        t.result = exists ? TransferResult::FileProblem : TransferResult::Canceled;
        if (exists)
          t.existingFile = path;
        t.sendCancel();
        return false;
      }
    } else if (t.services_.fs().exists(path)) {
      if (host()) {
        t.result = TransferResult::FileProblem;
        t.existingFile = path;
        t.sendCancel();
        return false;
      }
      bool shown = t.windows_.open(15, 8, 70, 13, "File EXISTS!");
      scr().puts("\n    '" + path + "' already exists.   PRESS KEY! ");
      t.services_.present();
      bool go = false;
      if (t.keyboard_ || t.services_.keyReaderSet()) {
        auto readKey = [&]() -> platform::KeyCode { return t.services_.readKey(); };
        readKey();
        scr().puts("\n\n    Continue?  y/n  ");
        t.services_.present();
        platform::KeyCode k = readKey();
        go = !k.isExtended() && (k.ch() == 'y' || k.ch() == 'Y');
      }
      if (shown)
        t.windows_.close();
      if (!go) {
        t.result = TransferResult::Canceled;
        t.sendCancel();
        return false;
      }
    }
    if (!file)
      file = t.services_.fs().create(path);
    if (!file) {
      t.services_.reportCannot("create file");
      t.result = TransferResult::Canceled;
      t.sendCancel();
      return false;
    }
    diskRecords = 0;
    lastGood = 0;
    expected = 1;
    stamped = false;
    t.st_.records = 0;
    t.st_.startTime = t.services_.timeOfDay();
    drawReceiverBox(scr());
    pace.restart();
    if (f.sliding) {
      takeHeader(header);
      sendQuotedBlock(ctl::ACK, 0);
    } else {
      remaining = kUnknownSize;
      sizeKnown = false;
      mtime = -1;
      localStamp = false;
      if (f.ymodemBatch && headerSeen && header.sizeKnown) {
        remaining = header.size;
        sizeKnown = true;
        mtime = header.mtime;
      }
    }

    bool ok = start();
    if (ok) {
      while (carrier() && !endOfFileFrame()) {
        Reply r = validate();
        // Only answers without a block number can be mistaken for one another; a sliding
        // sender knows which block a NAK wants, and that nothing follows the last.
        if (r == kNak && frame.length > 90 && !f.sliding)
          blockRefused = true;
        sendReplyFor(r);
        for (;;) {
          t.receiveFrame(frame, blockLen, 10000);
          status();
          if (!carrier())
            break;
          if (f.megaLink && frame.length == 1 && first() == ctl::STATUS) {
            showAt(scr(), 2, 9, "Status request received");
            t.impl_->nakSent = true;
            sendReply(kAck, lastGood);
            continue;
          }
          if (frame.length == 0) {
            Reply r = error("Timeout error");
            if (r == kNak)
              sendReply(kNak, expected);
            if (!carrier())
              break;
            continue;
          }
          break;
        }
      }
    }
    return endOfFile(ok);
  }

  bool endOfFile(bool started) {
    t.impl_->nakSent = false;
    status(true);
    port().drainAndPurge();
    bool canceled = !started || (frame.length <= 90 && first() == ctl::CAN);
    if (!carrier() || !started) {
      t.sendCancel();
      canceled = true;
    }
    if (diskRecords > 0) {
      size_t bytes = diskRecords * 128;
      if (sizeKnown && remaining >= 0 && size_t(remaining) < bytes)
        bytes = size_t(remaining);
      flush(bytes);
    }
    if (!canceled && sizeKnown)
      setStamp();
    int64_t size = file ? file->size() : 0;
    if (canceled) {
      showRow(scr(), 14, " File transfer canceled!");
      clearRow(scr(), 10);
      t.result = TransferResult::Canceled;
    } else {
      if (f.megaLink) {
        uint8_t acks[3] = {ctl::ACK, ctl::ACK, ctl::ACK};
        line.send(acks, 3);
      } else if (f.windowed) {
        t.impl_->nakSent = true; // the last ACK always goes out
        sendReply(kAck, lastGood);
      } else {
        line.send(ctl::ACK);
      }
      port().drainOutput();
      showRow(scr(), 14, " File transfer complete.");
      t.result = TransferResult::Done;
    }
    if (file) {
      // The time stamp is set again after the last write: closing must not move it.
      if (stamped)
        applyStamp();
      file->close();
      file.reset();
    }
    if (!canceled) {
      std::string shown = path.substr(path.find_last_of("/\\:") + 1);
      if (t.logFile)
        t.logFile(t.name_ + " RX:", shown, size, t.st_.startTime);
      else
        t.bytesReceived += size;
      if (host())
        t.received.files.push_back({shown, 1});
    }
    clearRow(scr(), 8);
    clearRow(scr(), 11);
    clearRow(scr(), 12);
    return !canceled;
  }

  TransferResult run(const std::string &target) {
    t.result = TransferResult::Done;
    t.received.clear();
    t.existingFile.clear();
    scr().putsAt(28, 14, "\x11 [Esc] to exit transfer \x10");
    t.impl_->carrier = true;
    t.impl_->lookedAt = -1;
    t.impl_->nakSent = false;
    t.armWatch();
    serial::SerialPort &p = port();
    long bps = p.portBps, connect = p.connectBps;
    int stop = p.stopBits, data = p.dataBits, par = p.parity;
    bool strip = p.stripBit7;
    p.configure(bps, connect, stop, 8, platform::kParityNone);
    p.stripBit7 = false;
    t.impl_->disk.assign(size_t(std::clamp<int>(t.settings_.MX, 4, 255)) * 128, 0);
    headerAttempts = 8;

    if (!f.fileHeader) {
      if (isRefusedName(target) || refused(safeFileName(target), target)) {
        showError(refusedNameText(target));
        if (t.refusedName)
          t.refusedName(safeFileName(target));
        t.sendCancel();
        t.result = TransferResult::Canceled;
      } else {
        announced = target;
        receiveOne(target);
      }
    } else {
      size_t cut = target.find_last_of("/\\:");
      dir = cut == std::string::npos ? "" : target.substr(0, cut + 1);
      std::string name;
      NameResult r = nextName(name);
      headerAttempts = 3;
      if (r == NameResult::Fail)
        t.result = TransferResult::Canceled;
      while (r == NameResult::Name) {
        announced = safeFileName(name);
        std::string full = dir + announced;
        if (refused(announced, full)) {
          showError(refusedNameText(name));
          if (t.refusedName)
            t.refusedName(name);
          t.sendCancel();
          t.result = TransferResult::Canceled;
          break;
        }
        if (!receiveOne(full))
          break;
        r = nextName(name);
        if (r == NameResult::Fail) {
          t.result = TransferResult::Canceled;
          // A Ymodem sender takes silence after its end-of-batch block for the end: giving up
          // on the next header has to be said.
          if (f.ymodemBatch && carrier())
            t.sendCancel();
        }
      }
    }
    p.configure(bps, connect, stop, data, par);
    p.stripBit7 = strip;
    t.impl_->crc32Ones = false;
    return t.result;
  }
};

TransferResult Transfer::receiveFiles(const std::string &path) {
  Receiver receiver(*this);
  return receiver.run(path);
}

} // namespace transfer
