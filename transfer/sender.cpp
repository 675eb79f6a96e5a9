// The sending side: the start wait with Modem7 names, header blocks, the transmit loop with its
// windows, error recovery, MegaLink status requests, EOT and the end of a Ymodem batch. Block
// numbers are kept whole here (1, 2, ...); the line carries them modulo 256.
#include <algorithm>
#include <cstring>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/dos_fs.h"
#include "screen/screen.h"
#include "serial/serial_port.h"
#include "transfer/block_ring.h"
#include "transfer/check_values.h"
#include "transfer/engine.h"
#include "transfer/status_box.h"
#include "transfer/transfer.h"

namespace transfer {

// A block on a pty or a socket with no answer at all for this long goes again (see
// resendUnanswered); the receiver's answer to the copy comes within the second time. Once
// answers have been timed, the wait is four times their smoothed round trip, within these.
constexpr int kUnansweredMs = 1000;
constexpr int kMinUnansweredMs = 100;
constexpr int kRepeatAnswerMs = 250;

struct Sender {
  Transfer &t;
  ProtocolFlags &f;
  Line line{t};
  std::unique_ptr<BlockRing> ring;
  RingParams rp;
  int window = 1;
  bool wx = false;

  std::unique_ptr<platform::File> file;
  size_t diskPos = 0, diskLen = 0;
  bool diskEof = false;
  int64_t streamOffset = 0;
  bool firstRead = true;
  struct Placed {
    int64_t offset;
    int size;
  };
  std::vector<Placed> placed; // where each block's data came from, for resends

  Frame reply;
  int cancelSteps = 0;
  int block = 1; // the next block to send
  int lastSent = 0;
  int lastAcked = 0;
  int nakBlock = 0; // the block a NAK named (0: none)
  bool eofMarked = false;
  bool eotAcked = false; // the last file's EOT was answered with ACK
  int64_t fileSize = 0;

  explicit Sender(Transfer &tr) : t(tr), f(tr.flags) {}

  serial::SerialPort &port() { return t.port_; }
  screen::Screen &scr() { return t.screen_; }
  bool carrier() const { return t.impl_->carrier; }
  int mask() const { return rp.mask; }
  uint8_t first() const { return reply.length > 0 ? reply.bytes[0] : 0; }

  StatusPace pace;

  void status(bool force = false) {
    t.st_.block = block;
    if (!pace.due(t.services_.clock().nowMs(), force))
      return;
    showAt(scr(), 6, 6, senderRow(t.st_, elapsedText(t.services_.elapsedSince(t.st_.startTime))));
  }

  // --- the file ---

  bool nextRecord(uint8_t *out) {
    if (diskPos >= diskLen) {
      if (diskEof || !file)
        return false;
      if (!firstRead && t.settings_.DM.rfind("S", 0) == 0)
        port().drainOutput(); // SLOW: the disk never works while the line does
      firstRead = false;
      std::vector<uint8_t> &disk = t.impl_->disk;
      long n = file->read(disk.data(), disk.size());
      if (n <= 0) {
        diskEof = true;
        return false;
      }
      size_t len = size_t(n);
      if (len < disk.size())
        diskEof = true;
      size_t padded = (len + 127) / 128 * 128;
      std::fill(disk.begin() + long(len), disk.begin() + long(padded), ctl::SUB);
      diskLen = padded;
      diskPos = 0;
    }
    std::memcpy(out, t.impl_->disk.data() + diskPos, 128);
    diskPos += 128;
    return true;
  }

  int blockSize() const { return f.megaLink ? 512 : f.oneK ? 1024 : 128; }

  void frameFor(Frame &frame, int number, const uint8_t *data, int size) {
    uint8_t start = size == 512 ? ctl::MEGA : size == 1024 ? ctl::STX : ctl::SOH;
    int mode = size == 512 ? kCrc32 : size == 1024 ? kCrc16 : f.checkMode;
    buildBlock(frame, start, uint8_t(number), data, size, mode, t.impl_->crc32Ones);
  }

  void build(int number) {
    int size = blockSize();
    uint8_t data[1024];
    if (int(placed.size()) < number)
      placed.resize(size_t(number));
    placed[size_t(number - 1)] = {streamOffset, size};
    for (int r = 0; r < size / 128; ++r) {
      if (!nextRecord(data + r * 128))
        std::memset(data + r * 128, ctl::SUB, 128);
      streamOffset += 128;
    }
    int slot = number & mask();
    frameFor(ring->slot(slot), number, data, size);
    ring->setBlockNumber(slot, number);
  }

  // A block no longer in its slot is read again from where it came from.
  void rebuild(int number) {
    if (number < 1 || number > int(placed.size()) || !file)
      return;
    Placed p = placed[size_t(number - 1)];
    uint8_t data[1024];
    std::memset(data, ctl::SUB, sizeof data);
    int64_t here = file->seek(0, 1);
    if (file->seek(p.offset, 0) >= 0) {
      long n = file->read(data, size_t(p.size));
      if (n > 0 && n < p.size)
        std::memset(data + n, ctl::SUB, size_t(p.size - n));
      else if (n <= 0)
        std::memset(data, ctl::SUB, size_t(p.size));
    }
    file->seek(here, 0);
    int slot = number & mask();
    frameFor(ring->slot(slot), number, data, p.size);
    ring->setBlockNumber(slot, number);
  }

  void sendBlock(int number) {
    int slot = number & mask();
    if (ring->blockNumber(slot) != number)
      rebuild(number);
    ++t.st_.outstanding;
    t.st_.lastPacket = number & 0xff;
    // One block at a time: what waits now is stale (a start character repeated, noise), and
    // dropping it here, before the block, can never drop the reply to it.
    if (!f.windowed)
      port().purgeInput();
    line.sendFrame(ring->slot(slot), wx);
    lastSent = std::max(lastSent, number);
    settle();
    t.pollAbort();
  }

  // Records the block holds, for the count of records sent.
  int recordsOf(int number) {
    int slot = number & mask();
    return (ring->slot(slot).length - 4) / 128;
  }

  // --- replies ---

  // Windowed protocols: the blocks outstanding are exactly those sent and not yet acknowledged.
  // A count kept apart from the acknowledgements drifts after a recovery and lets the end of a
  // file pass while a NAK is still on its way.
  void settle() {
    if (f.windowed)
      t.st_.outstanding = std::max(0, lastSent - lastAcked);
  }
  bool allAcked() const { return !f.windowed || lastAcked >= lastSent; }

  // The block a sliding reply names: the one in the window whose low byte it carries.
  int namedBlock(uint8_t low, bool nak) {
    int hi = nak ? lastSent + 1 : lastSent;
    for (int b = hi; b > lastAcked && b > hi - 256; --b)
      if ((b & 0xff) == low)
        return b;
    return nak ? lastAcked + 1 : -1;
  }

  void readReply() {
    for (int tries = 0; tries < 10; ++tries) {
      t.receiveFrame(reply, rp.replyBytes, 10000);
      if (!carrier()) {
        reply.length = 0;
        return;
      }
      if (reply.length == 0) {
        showTimeout(tries + 1);
        continue;
      }
      uint8_t c = reply.bytes[0];
      // On a pty or a socket a receiver that never had the first block of a file (thrown away
      // by its flush, and the copy too) asks for the start again after its own time-out: a "C"
      // with nothing behind it is a NAK of that block (skipped as stray, it cost the receiver's
      // ten time-outs). A late start character that crossed the block has its ACK right behind.
      if (c == 'C' && !f.windowed && lastSent == 1 && lastAcked == 0 && reply.length == 1 &&
          unpacedLine() && !line.waitInput(kRepeatAnswerMs))
        c = reply.bytes[0] = ctl::NAK;
      if (c != ctl::ACK && c != ctl::NAK && c != ctl::CAN) {
        // A one-byte reply is skipped byte by byte: purging here would throw away the
        // acknowledgement that may stand right behind the stray byte.
        if (f.windowed)
          port().purgeInput();
        continue;
      }
      if (c == ctl::CAN)
        return;
      int named = lastSent;
      if (f.windowed) {
        if (reply.length < 2)
          continue;
        if (f.sliding) {
          if (reply.length < 3 || reply.bytes[2] != uint8_t(~reply.bytes[1]))
            continue;
          named = namedBlock(reply.bytes[1], c == ctl::NAK);
          if (named < 0 && !f.megaLink)
            return; // an old acknowledgement: nothing to count
        } else {
          int slot = reply.bytes[1];
          if (slot > mask()) {
            port().purgeInput();
            --tries;
            continue;
          }
          named = ring->blockNumber(slot);
        }
      }
      if (c == ctl::ACK) {
        // Cumulative: the receiver takes blocks only in order, so an ACK covers all before it.
        if (!f.windowed) {
          t.st_.outstanding = 0;
          lastAcked = lastSent;
        } else if (named > lastAcked && named <= lastSent) {
          lastAcked = named;
        }
        settle();
      } else {
        nakBlock = f.windowed ? named : lastSent;
        // A NAK asks for its block again: the blocks before it have arrived.
        if (f.windowed && named - 1 > lastAcked && named - 1 <= lastSent)
          lastAcked = named - 1;
        settle();
        std::string text = "Error at block #" + std::to_string(t.st_.records);
        if (f.windowed)
          text += ", packet #" + std::to_string(named & 0xff);
        t.st_.lastError = text;
        clearRow(scr(), 8);
        showAt(scr(), 2, 8, text);
      }
      return;
    }
    reply.length = 0;
  }

  // A reply that does not come: each time-out shows as it happens (a dead receiver costs ten
  // of them per error before anything else moves), with the clock of the status box.
  void showTimeout(int count) {
    status();
    char buf[80];
    std::snprintf(buf, sizeof buf, "Timeout error at block #%d (%d of 10)", t.st_.records, count);
    t.st_.lastError = buf;
    clearRow(scr(), 8);
    showAt(scr(), 2, 8, buf);
  }

  void setAck() {
    reply.length = 1;
    reply.bytes[0] = ctl::ACK;
  }

  // MegaLink at the end of a file: ask where the receiver stands.
  void statusRequest() {
    for (int i = 0; i < 4 && carrier(); ++i) {
      showAt(scr(), 2, 9, "Sending request for status.");
      line.send(ctl::STATUS);
      line.waitInput(core::isTrue(t.settings_.FD) ? 20000 : 10000);
      readReply();
      uint8_t c = first();
      if (c == ctl::ACK) {
        // Only an acknowledgement of the last block ends the file; an older one means the
        // blocks after it never arrived.
        if (lastAcked < lastSent) {
          reply.bytes[0] = ctl::NAK;
          nakBlock = lastAcked + 1;
        }
        return;
      }
      if (c == ctl::NAK || c == ctl::CAN)
        return;
    }
  }

  // How long a block on a pty or a socket waits for any answer before it goes again. A
  // receiver on a pty answers within a millisecond, one over a telnet connection within its
  // round trip: a second is many times either, and each block lost in a flush cost that second
  // (lrzsz's rb lost 3 to 11 blocks in a batch of 10 MB). Each answer to a block that went once
  // is timed from the block's leaving to its ACK (a copy's is not: which copy it answers is
  // unknown).
  int64_t roundTrip = -1; // smoothed, in hundredths of a millisecond; -1: none timed yet
  int unansweredMs() const {
    if (roundTrip < 0)
      return kUnansweredMs;
    return int(std::clamp<int64_t>(4 * roundTrip / 100, kMinUnansweredMs, kUnansweredMs));
  }
  void timeAnswer(int64_t ms) {
    int64_t sample = ms * 100;
    roundTrip = roundTrip < 0 ? sample : (7 * roundTrip + sample) / 8;
  }

  // On a pty or a socket a receiver that flushes its input right after each answer (lrzsz's rx
  // does) throws away a block that came back before the flush, and asks again only after its
  // own time-out of several seconds. A block without any answer for unansweredMs goes once
  // more: a receiver that had it takes the copy for a repeat and acknowledges it again, and
  // that second answer is let go by before the next block. A line held to its speed is left
  // alone (its block may still be on the wire).
  bool unpacedLine() {
    const platform::Line *l = port().line();
    return l != nullptr && !l->pacedBySpeed();
  }
  bool resendUnanswered() {
    if (!unpacedLine() || line.waitInput(unansweredMs()) || !carrier())
      return false;
    int slot = lastSent & mask();
    if (ring->blockNumber(slot) != lastSent)
      rebuild(lastSent);
    line.sendFrame(ring->slot(slot), wx);
    port().drainOutput();
    return true;
  }

  void waitWindow() {
    if (!f.windowed) {
      // The input was purged before the block went out: whatever comes now may be its reply.
      port().drainOutput();
      int64_t leftAt = t.services_.clock().nowMs();
      bool resent = resendUnanswered();
      readReply();
      if (resent && first() == ctl::ACK)
        line.waitSilence(kRepeatAnswerMs, kUnansweredMs);
      else if (first() == ctl::ACK)
        timeAnswer(t.services_.clock().nowMs() - leftAt);
      return;
    }
    if (window == 1) {
      port().drainOutput();
      if (core::isTrue(t.settings_.FD))
        line.delay(1000);
    }
    setAck();
    if (line.inputWaiting()) {
      readReply();
      if (first() != ctl::ACK || f.megaLink)
        return;
    }
    for (;;) {
      if (t.st_.outstanding < window && !line.inputWaiting())
        return;
      if (t.st_.outstanding > 0) {
        if (f.megaLink && eofMarked) {
          statusRequest();
          return;
        }
        readReply();
        if (first() != ctl::ACK || f.megaLink)
          return;
      } else {
        port().purgeInput();
        return;
      }
    }
  }

  void countError() {
    ++t.st_.totalErrors;
    if (!f.megaLink)
      ++t.st_.consecutiveErrors;
    status(true);
    if (t.st_.consecutiveErrors > 9 || t.st_.totalErrors > 40)
      t.continueAfterErrors();
    else
      t.pollAbort();
  }

  void errorRecovery() {
    for (int rounds = 0; rounds < 1000; ++rounds) {
      countError();
      if (!carrier())
        return;
      t.st_.outstanding = 0;
      int from = !f.windowed ? lastSent : nakBlock > 0 ? nakBlock : lastAcked + 1;
      from = std::max(from, lastAcked + 1);
      nakBlock = 0;
      line.waitSilence(1500, 10000);
      if (!f.windowed) {
        sendBlock(lastSent);
        waitWindow();
        return;
      }
      if (f.megaLink) {
        // NAK-only streaming: the receiver withholds its ACKs, so the resent blocks go out in
        // a row and the status request at the end of the file checks the outcome.
        for (int b = from; b <= lastSent && carrier(); ++b)
          sendBlock(b);
        setAck();
        return;
      }
      bool again = false;
      for (int b = from; b <= lastSent && carrier(); ++b) {
        if (b <= lastAcked)
          continue; // acknowledged meanwhile, by an answer naming a later block
        sendBlock(b);
        port().drainOutput();
        readReply();
        // An acknowledgement of an earlier block (a late or doubled one) is not this block's.
        for (int late = 0; first() == ctl::ACK && lastAcked < b && late < 3; ++late)
          readReply();
        if (first() == ctl::ACK && lastAcked >= b)
          continue;
        if (first() == ctl::CAN)
          return;
        if (nakBlock == 0)
          nakBlock = lastAcked + 1;
        again = true;
        break;
      }
      if (!again) {
        settle();
        setAck();
        return;
      }
    }
  }

  // --- the phases ---

  static bool isStartByte(uint8_t b) { return b == 'C' || b == 'W' || b == ctl::NAK; }

  // What waits before an attempt is dropped, except a start character: a receiver started
  // first (the usual way) has sent its "C" already, and throwing it away costs its next one.
  // The last one counts: text the remote showed before it (a "W" in a file name) is older. A
  // cancel left over from before is dropped too; one that comes during the wait still counts.
  std::optional<uint8_t> waitingStart() {
    std::optional<uint8_t> start;
    while (line.inputWaiting()) {
      auto b = port().pollByte();
      if (!b)
        break;
      if (isStartByte(*b))
        start = b;
    }
    return start;
  }

  // Waiting for the receiver of a protocol without header block (and Telink's Modem7 name).
  int waitReceiver(const std::string &name11) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      showAt(scr(), 2, 2, "Wait for receiver to begin.");
      auto b = waitingStart();
      if (!b)
        b = line.readByte(40000);
      if (!b) {
        f.startSeen = true;
        return 1;
      }
      switch (*b) {
      case ctl::ETX:
      case ctl::CAN:
        t.impl_->carrier = false;
        return 1;
      case 'C':
        f.checkMode = kCrc16;
        f.startSeen = true;
        return 1;
      case 'W':
        f.windowed = true;
        f.checkMode = kCrc16;
        f.startSeen = true;
        return 1;
      case ctl::NAK:
        if (!f.fileHeader) {
          f.checkMode = kChecksum;
          f.startSeen = true;
          return 1;
        }
        if (modem7(name11))
          return 0;
        break;
      default:
        break;
      }
    }
    return 1;
  }

  bool modem7(const std::string &name11) {
    line.send(ctl::ACK);
    uint8_t sum = ctl::SUB;
    for (char ch : name11) {
      uint8_t c = uint8_t(ch);
      line.send(c);
      sum = uint8_t(sum + c);
      auto r = line.readByte(10000);
      if (!r || *r != ctl::ACK)
        return false;
    }
    line.send(ctl::SUB);
    auto r = line.readByte(10000);
    if (r && *r == sum) {
      line.send(ctl::ACK);
      return true;
    }
    line.send(ctl::NAME_REFUSED);
    return false;
  }

  void showCrcMode() {
    std::string text = " CRC";
    if (f.checkMode == kCrc32 || f.megaLink)
      text += t.impl_->crc32Ones ? "-32f" : "-32";
    showAt(scr(), 1, 10, text + " Mode. ");
  }

  // The start wait before a header block (and before the data of a Ymodem batch file): false
  // when the receiver canceled.
  bool startWait() {
    int lateAcks = 0;
    for (int i = 0; i < 3; ++i) {
      t.receiveFrame(reply, rp.replyBytes, 35000);
      if (reply.length == 0)
        return carrier();
      uint8_t c = reply.bytes[0];
      if (c == ctl::CAN)
        return false;
      if (c == 'C' || c == ctl::NAK) {
        if (f.megaLink && reply.length >= 3 && reply.bytes[1] == 0x01 && reply.bytes[2] == 0xFE)
          t.impl_->crc32Ones = true;
        if (c == 'C')
          showCrcMode();
        return true;
      }
      // A SEAlink or MegaLink request (C or NAK, then 01 FE) whose first byte was lost: still
      // the receiver asking. Waiting for its next request instead can use up its tries.
      if ((f.seaLink || f.megaLink) && reply.length >= 2 && c == 0x01 && reply.bytes[1] == 0xFE) {
        t.impl_->crc32Ones = f.megaLink;
        return true;
      }
      // A lone ACK answers a header that went twice: the request comes right behind it.
      if (c == ctl::ACK && reply.length == 1 && lateAcks < 2) {
        ++lateAcks;
        --i;
        continue;
      }
      // Something else began the read (the tail of an answer whose first byte was lost): the
      // receiver's next request is read from its own first byte, not shifted into this one's.
      port().purgeInput();
    }
    return carrier();
  }

  bool sendHeader(const std::string &name, const platform::FileInfo &info) {
    Frame &hdr = ring->slot(0);
    auto buildHeader = [&] {
      if (f.ymodemBatch) {
        buildYmodemHeader(hdr, name, info.size, info.mtime);
      } else {
        FileHeader h;
        h.size = uint32_t(std::min<uint64_t>(info.size, 0xFFFFFFFFu));
        h.dosTime = info.dosTime;
        h.dosDate = info.dosDate;
        h.name = name;
        h.crc32FromOnes = t.impl_->crc32Ones;
        buildTelinkHeader(hdr, h, !f.sliding);
      }
    };
    // No purge before the start wait: the receiver's start reply may be waiting already.
    port().drainOutput();
    if (!startWait())
      return false;
    buildHeader();
    ring->setBlockNumber(0, 0);
    int errors = 0;
    bool savedWindowed = f.windowed;
    for (;;) {
      t.st_.startTime = t.services_.timeOfDay();
      // Purged before the header goes, not after: a quick reply must not be thrown away.
      port().purgeInput();
      line.sendFrame(hdr, false);
      // A receiver that purges its input right after its request (rb does) throws away a header
      // that came back quickly, and asks again only after its 10 s: on a pty or a socket a
      // header without any answer goes once more after the usual answer time (a receiver that
      // had it takes the copy for a repeat and answers it too, and the start wait skips that).
      port().drainOutput();
      int64_t leftAt = t.services_.clock().nowMs();
      bool copy = unpacedLine() && !line.waitInput(unansweredMs()) && carrier();
      if (copy)
        line.sendFrame(hdr, false);
      t.receiveFrame(reply, rp.replyBytes, 20000);
      if (!carrier())
        return false;
      uint8_t c = first();
      if (c == ctl::ACK) {
        // The header's answer times the first round trip: the first data block goes right
        // after the receiver's request, where the same purge may throw it away.
        if (!copy)
          timeAnswer(t.services_.clock().nowMs() - leftAt);
        break;
      }
      if (c == ctl::CAN)
        return false;
      errors += reply.length == 0 ? 2 : 1;
      if (errors >= 10)
        return false;
      line.waitSilence(1500, 10000);
    }
    f.windowed = savedWindowed;
    const char *text = f.seaLink       ? "  SEAlink: %s"
                       : f.megaLink    ? "  MegaLink: %s"
                       : f.ymodemBatch ? "  Ymodem Batch: %s"
                       : f.oneK        ? "  1k Telink: %s"
                                       : "  Telink Mode: %s";
    char buf[80];
    std::snprintf(buf, sizeof buf, text, name.c_str());
    showAt(scr(), 16, 10, buf);
    t.name_ = f.seaLink       ? "SEALNK"
              : f.megaLink    ? "MEGLNK"
              : f.ymodemBatch ? "BYMODM"
              : f.oneK        ? "1kTLNK"
                              : "TELINK";
    f.checkMode = f.megaLink ? kCrc32 : kCrc16;
    if (f.megaLink)
      port().setXonXoff(true);
    if (f.ymodemBatch && !startWait())
      return false;
    return true;
  }

  // EOT until the receiver takes it. Refused: no ACK and a NAK, so the receiver is still waiting
  // for data (it holds less than was sent); silence may mean it is done already.
  enum class EotAnswer { Taken, Refused, Silent };
  EotAnswer sendEot(bool ofFile = true) {
    bool refused = false;
    eotAcked = false;
    for (int i = 0; i < 3 && carrier(); ++i) {
      port().purgeInput();
      line.send(ctl::EOT);
      readEotAnswer(ofFile);
      eotAcked = reply.length > 0 && (reply.bytes[0] == ctl::ACK ||
                                      (reply.length > 1 && reply.bytes[1] == ctl::ACK));
      if (eotAcked || (reply.length > 0 && reply.bytes[0] == ctl::EOT))
        return EotAnswer::Taken;
      refused = refused || (reply.length > 0 && reply.bytes[0] == ctl::NAK);
    }
    return refused ? EotAnswer::Refused : EotAnswer::Silent;
  }

  // An acknowledgement of a block that comes after the EOT is an older answer still on its way
  // (or one whose block number the line changed), not the EOT's: a MegaLink receiver answers
  // EOT with three ACKs, a SEAlink or WXmodem one names the file's last block. The EOT's own
  // answer may stand right behind it, and the EOT may have been lost. At the end of a batch a
  // SEAlink receiver names no block of any file (ofFile false).
  bool lateAnswer(bool ofFile) const {
    if (reply.length < 2 || reply.bytes[0] != ctl::ACK)
      return false;
    bool numbered = reply.length == 3 && reply.bytes[2] == uint8_t(~reply.bytes[1]);
    if (f.megaLink)
      return numbered;
    if (f.sliding)
      return ofFile && numbered && reply.bytes[1] != uint8_t(lastSent);
    if (wx)
      return ofFile && reply.bytes[1] <= 3 && reply.bytes[1] != (lastSent & 3);
    return false;
  }

  void readEotAnswer(bool ofFile) {
    int64_t end = t.services_.clock().nowMs() + 20000;
    for (;;) {
      int64_t left = end - t.services_.clock().nowMs();
      t.receiveFrame(reply, rp.replyBytes, int(std::max<int64_t>(1, left)));
      if (!lateAnswer(ofFile))
        return;
      if (!carrier() || t.services_.clock().nowMs() >= end) {
        reply.length = 0;
        return;
      }
    }
  }

  // How long the answer to the end-of-batch block is awaited, from when it has left. After a
  // file confirmed by ACK nothing is lost without that answer, and some receivers end before
  // their last ACK reaches the line: the block's time on the line and the inter-byte time-out
  // are enough, and a second more, because a receiver that got the block short asks again (or
  // gives up) only after its own inter-byte time-out. Otherwise the full 20 s.
  int endOfBatchAnswerMs() {
    long bps = port().connectBps > 0 ? port().connectBps : port().portBps;
    if (!eotAcked || bps <= 0)
      return 20000;
    return int(std::min<int64_t>(20000, 133 * 10 * 1000 / bps + t.impl_->interByteMs + 1000));
  }

  void endOfBatch() {
    bool asked = false;
    for (int i = 0; i < 3; ++i) {
      auto b = line.readByte(35000);
      if (!b || *b == ctl::CAN)
        return;
      if (*b == 'C' || *b == ctl::NAK) {
        asked = true;
        break;
      }
    }
    if (!asked)
      return;
    Frame null;
    buildYmodemHeader(null, "", 0, 0);
    bool copySent = false;
    for (int sends = 0; sends < 3; ++sends) {
      // Purged before the block goes: a doubled request answered twice puts two blocks back to
      // back, and the receiver's purge before its next request cuts the second one short.
      port().purgeInput();
      line.sendFrame(null, false);
      port().drainOutput(); // the answer's wait starts when the block has left
      auto r = line.readByte(endOfBatchAnswerMs());
      // Unanswered on a pty or a socket: the receiver may have ended before its ACK left (rb
      // does), or thrown the block away with the input it purges right after its request (rb
      // does that too, and asks again only after 10 s, when the sender is gone). The block
      // goes once more: a receiver that had it has ended and never sees the copy.
      if (!r && !copySent && eotAcked && unpacedLine() && carrier()) {
        copySent = true;
        --sends;
        continue;
      }
      if (r && *r == ctl::CAN) {
        t.result = TransferResult::Canceled; // the receiver gave up without the batch's end
        return;
      }
      // "C" is the receiver asking for block 0 again: the null block did not arrive whole.
      if (!r || (*r != ctl::NAK && *r != 'C'))
        return;
    }
    // Still asked for after the last one: the receiver never had the end of the batch.
    t.sendCancel();
    t.result = TransferResult::Canceled;
  }

  void transmitFile(const std::string &name, const platform::FileInfo &info) {
    t.name_ = "XMODEM";
    t.st_ = TransferStats{};
    scr().hideCursor();
    fileSize = int64_t(info.size);
    t.st_.fileRecords = fileSize == 0 ? 0 : int((fileSize - 1) / 128 + 1);
    showAt(scr(), 2, 12, estimateText(fileSize, port().connectBps));
    block = 1;
    lastSent = lastAcked = nakBlock = 0;
    eofMarked = false;
    cancelSteps = 0;
    diskPos = diskLen = 0;
    diskEof = false;
    streamOffset = 0;
    firstRead = true;
    placed.clear();
    drawSenderBox(scr());
    pace.restart();
    // A header protocol's start reply may be waiting: its start wait takes it.
    if (f.fileHeader)
      port().drainOutput();
    else
      port().drainAndPurge();
    rp = BlockRing::paramsFor(f, false);
    window = rp.window;
    wx = false;
    t.st_.startTime = t.services_.timeOfDay();
    reply.length = 0;
    bool canceled = false;

    if (f.fileHeader && !sendHeader(name, info))
      canceled = true;
    if (!canceled) {
      if (f.oneK && !f.fileHeader) {
        f.checkMode = kCrc16;
        showCrcMode();
        showAt(scr(), 16, 10, "  Ymodem Protocol.");
        t.name_ = "YMODEM";
      } else if (!f.oneK && f.startSeen && f.checkMode != kChecksum && !f.sliding) {
        showCrcMode();
        if (f.windowed) {
          wx = true;
          rp = BlockRing::paramsFor(f, true);
          window = rp.window;
          t.name_ = "WXMODM";
          showAt(scr(), 16, 10, "  WXmodem Protocol.");
          port().setXonXoff(true);
        }
      }
    }

    if (!canceled && t.st_.fileRecords > 0 && carrier()) {
      build(block);
      port().drainAndPurge();
      sendAndAdvance();
      waitWindow();
      while (cancelSteps < 2 && carrier()) {
        uint8_t c = first();
        if (c == ctl::ACK) {
          t.st_.consecutiveErrors = 0;
          if (t.st_.records >= t.st_.fileRecords) {
            if (allAcked())
              break;
            // Everything is sent but not everything acknowledged: the file is not done until
            // the receiver has confirmed its last block (MegaLink asks for status).
            waitWindow();
            continue;
          }
          if (f.windowed)
            build(block);
          sendAndAdvance();
          waitWindow();
        } else if (c == ctl::CAN) {
          cancelSteps += f.windowed && reply.length > 1 && reply.bytes[1] == ctl::CAN ? 2 : 1;
          if (cancelSteps < 2)
            waitWindow();
        } else {
          cancelSteps = 0;
          errorRecovery();
        }
      }
    } else if (!canceled) {
      setAck();
    }
    if (canceled || first() == ctl::CAN || cancelSteps >= 2)
      port().purgeOutput();
    status(true);
    port().drainAndPurge();
    if (!carrier() || canceled) {
      t.sendCancel();
      canceled = true;
    }
    if (cancelSteps >= 2)
      canceled = true;
    // The file is complete once the receiver takes the EOT: one that answers it with NAKs only
    // is still missing data (an ACK it never sent was taken for its answer), and hears the
    // cancel sequence instead.
    if (!canceled && sendEot() == EotAnswer::Refused) {
      t.sendCancel();
      canceled = true;
    }
    if (!canceled) {
      t.result = TransferResult::Done;
      showRow(scr(), 14, " File transmission complete.");
      if (t.logFile)
        t.logFile(t.name_ + " TX:", name, fileSize, t.st_.startTime);
      else
        t.bytesSent += fileSize;
    } else {
      t.result = TransferResult::Canceled;
      showRow(scr(), 14, " File transfer canceled!");
      clearRow(scr(), 10);
    }
    clearRow(scr(), 8);
    clearRow(scr(), 11);
    clearRow(scr(), 12);
    scr().showCursor();
    port().setXonXoff(false);
  }

  // Send the block due, count it, and build the next one while this one drains.
  void sendAndAdvance() {
    int number = block;
    sendBlock(number);
    ++block;
    t.st_.records += recordsOf(number);
    status();
    if (f.oneK && t.st_.totalErrors >= 6)
      f.oneK = false; // a noisy line gets smaller blocks from here on
    if (t.st_.records >= t.st_.fileRecords) {
      window = 1;
      if (f.megaLink)
        eofMarked = true;
    } else if (!f.windowed) {
      build(block);
    }
  }

  TransferResult run(const TransferList &list) {
    t.result = TransferResult::Done;
    scr().putsAt(28, 17, "\x11 [Esc] to exit transfer \x10");
    ring = std::make_unique<BlockRing>(f);
    rp = BlockRing::paramsFor(f, false);
    t.impl_->carrier = true;
    t.impl_->lookedAt = -1;
    t.impl_->nakSent = false;
    t.armWatch();
    serial::SerialPort &p = port();
    long bps = p.portBps, connect = p.connectBps;
    int stop = p.stopBits, data = p.dataBits, par = p.parity;
    p.configure(bps, connect, stop, 8, platform::kParityNone);
    // Output only: the receiver's first start character may be waiting already.
    p.drainOutput();
    t.impl_->disk.assign(size_t(std::clamp<int>(t.settings_.MX, 4, 255)) * 128, 0);

    bool allSent = !list.files.empty();
    for (const TransferEntry &entry : list.files) {
      std::string path = list.prefix + entry.name;
      platform::FileInfo info;
      file = t.services_.fs().open(path, platform::OpenMode::Read);
      if (!file || !t.services_.fs().stat(path, info)) {
        file.reset();
        t.result = TransferResult::FileProblem;
        if (!t.state_.hostMode())
          t.services_.reportAccess(entry.name);
        allSent = false;
        break;
      }
      if (f.seaLink || f.megaLink || f.ymodemBatch) {
        f.checkMode = kCrc16;
      } else {
        int r = waitReceiver(modem7Name(entry.name));
        if ((r != 0 && f.fileHeader) || !carrier()) {
          showRow(scr(), 14, " Transfer startup canceled!");
          file.reset();
          t.result = TransferResult::Canceled;
          allSent = false;
          break;
        }
      }
      transmitFile(entry.name, info);
      file.reset();
      if (t.result != TransferResult::Done) {
        allSent = false;
        break;
      }
      if (!f.fileHeader)
        break;
    }
    if (allSent && f.fileHeader && carrier()) {
      if (f.ymodemBatch) {
        endOfBatch();
      } else {
        rp = BlockRing::paramsFor(f, false);
        // A receiver that only refuses the batch's EOT has not ended the batch: it is still
        // waiting for data of the last file, which failed, and it hears the cancel sequence.
        if (startWait() && sendEot(false) == EotAnswer::Refused) {
          t.sendCancel();
          t.result = TransferResult::Canceled;
        }
      }
    }
    ring.reset();
    p.setXonXoff(false);
    p.configure(bps, connect, stop, data, par);
    scr().showCursor();
    t.impl_->crc32Ones = false;
    return t.result;
  }
};

TransferResult Transfer::sendFiles(const TransferList &list) {
  Sender sender(*this);
  return sender.run(list);
}

} // namespace transfer
