// The terminal step: received bytes to the emulator (with the Zmodem start detector and the
// watch for a CONNECT result), the start-up actions injected into the key reader, keys sent to
// the line with their local echo, the split-screen layout, the current call's time on the
// status line, and the carrier check of long operations.
#include "terminal/terminal.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/channel.h"
#include "core/mode.h"
#include "core/options.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/printer.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/line_setup.h"
#include "serial/modem.h"
#include "serial/serial_port.h"
#include "terminal/emulator.h"

namespace terminal {

namespace {

constexpr uint8_t kCan = 0x18;
constexpr uint8_t kBackSpace = 8, kDel = 127, kCr = 13, kLf = 10;
constexpr char kZmodemStart[] = "rz\r**";
// Stars held back with nothing after them are shown once this long has passed.
constexpr int64_t kHeldStarsMs = 1000;
constexpr size_t kResultLineMax = 40;
// The result codes that mean a connection (the CONNECT variants of the result table).
constexpr int kConnectCodes[] = {1, 5, 9, 10, 13, 14, 15, 16, 17, 18};

// Split layout rows (absolute): remote text, the rule with the line count, local typing.
constexpr int kRemoteTop = 2, kRemoteBottom = 17, kSplitRule = 18, kLocalTop = 19,
              kLocalBottom = 24;

} // namespace

Terminal::Terminal(const core::Context &core, const screen::UiContext &ui,
                   const TerminalParts &parts)
    : core_(core), ui_(ui), p_(parts) {
  Emulator &em = p_.emulator;
  em.capture = [this](uint8_t c) { p_.events.captured(c); };
  em.print = [this](uint8_t c) {
    if (p_.printer)
      p_.printer->write(&c, 1);
  };
  em.bell = [this] { core_.services.bell(); };
  bindOwnCommands();
}

// ------------------------------------------------------------------------------- the step

bool Terminal::step(bool processIncomingBytes) {
  trackCall();
  if (split_)
    return splitStep(processIncomingBytes);
  ui_.screen.useOnlineArea();
  int handled = processIncomingBytes ? processIncoming() : 0;
  KeyCode key = readKey();
  if (!key.empty())
    handleKey(key);
  return handled > 0 || !key.empty();
}

int Terminal::processIncoming() {
  uint8_t buf[kBytesPerStep];
  size_t n = p_.port.pollBytes(buf, sizeof buf);
  if (n == 0 && !heldStars_.empty() && core_.services.clock().nowMs() - heldSinceMs_ >= kHeldStarsMs)
    showHeldStars(); // no start came after them: they were text
  return int(receive(buf, n));
}

// The detector and the result watch see every byte; the emulator takes the bytes between two
// events (a CAN, stars that may begin a Zmodem start) in one go. A CAN is neither stored nor
// shown. Returns how many bytes were taken: after a Zmodem start the rest of the bytes (the rest
// of its header) go back to the port for the receiving program and never reach the screen.
size_t Terminal::receive(const uint8_t *bytes, size_t n) {
  size_t from = 0;
  auto flush = [&](size_t to) {
    if (to > from)
      p_.emulator.feed(bytes + from, to - from);
    from = to;
  };
  for (size_t i = 0; i < n; ++i) {
    const uint8_t byte = bytes[i];
    if (byte == kCan) {
      flush(i);
      from = i + 1;
      if (zmodemDetector(byte)) {
        heldStars_.clear(); // the start takes its stars out of the display
        p_.port.unpollBytes(bytes + i + 1, n - i - 1);
        sendReplies(); // a reply (cursor report) goes out before a receive starts
        p_.events.zmodemStart();
        return i + 1;
      }
      showHeldStars();
      continue;
    }
    zmodemDetector(byte);
    watchResult(byte);
    if (byte == '*' && startUnderway()) {
      flush(i);
      from = i + 1;
      if (heldStars_.empty())
        heldSinceMs_ = core_.services.clock().nowMs();
      heldStars_ += char(byte);
      continue;
    }
    if (!heldStars_.empty()) {
      flush(i);
      showHeldStars();
    }
  }
  flush(n);
  sendReplies();
  return n;
}

bool Terminal::startUnderway() const {
  // "rz\r*" or "rz\r**" so far: the next bytes may still make it a start.
  return p_.events.receivesZmodem() && (detectorIndex_ == 4 || detectorIndex_ == 5) &&
         std::memcmp(detector_, kZmodemStart, size_t(detectorIndex_)) == 0;
}

void Terminal::showHeldStars() {
  for (char c : heldStars_)
    p_.emulator.put(uint8_t(c));
  heldStars_.clear();
}

bool Terminal::zmodemDetector(uint8_t byte) {
  if (byte != kCan) {
    if (byte == 'r')
      detectorIndex_ = 0;
    detector_[detectorIndex_] = byte;
    detectorIndex_ = (detectorIndex_ + 1) % 16;
    return false;
  }
  // The buffer is ended at the index; with more than five bytes stored the comparison starts
  // at the second one.
  char text[17];
  std::memcpy(text, detector_, 16);
  text[detectorIndex_] = 0;
  const char *from = detectorIndex_ > 5 ? text + 1 : text;
  if (std::strcmp(from, kZmodemStart) != 0 || !p_.events.receivesZmodem())
    return false;
  // A start is taken once: a CAN that follows (the sender's cancel sequence, after the
  // receiving program has ended) must not find it still standing and start another receive.
  detectorIndex_ = 0;
  return true;
}

void Terminal::watchResult(uint8_t byte) {
  uint8_t c = byte & 0x7f;
  if (c == kCr || c == kLf) {
    if (!resultLine_.empty()) {
      for (int code : kConnectCodes)
        if (serial::Modem::matchesEntry(core_.settings.RC[size_t(code)], resultLine_))
          connectSeen_ = true;
      resultLine_.clear();
    }
    return;
  }
  if (c >= ' ' && resultLine_.size() < kResultLineMax)
    resultLine_ += char(c);
}

void Terminal::watchTyped(uint8_t c) {
  if (c == kCr) {
    std::string line;
    for (char ch : typedLine_)
      line += char(std::toupper(static_cast<unsigned char>(ch)));
    size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, 3, "ATD") == 0) {
      size_t from = at + 3;
      if (from < line.size() && (line[from] == 'T' || line[from] == 'P'))
        ++from;
      size_t begin = typedLine_.find_first_not_of(' ', from);
      dialled_ = begin == std::string::npos ? "" : typedLine_.substr(begin);
    }
    typedLine_.clear();
  } else if (c == kBackSpace || c == kDel) {
    if (!typedLine_.empty())
      typedLine_.pop_back();
  } else if (c >= ' ' && typedLine_.size() < kResultLineMax) {
    typedLine_ += char(c);
  }
}

void Terminal::sendReplies() {
  if (!p_.emulator.hasReplies())
    return;
  std::string replies = p_.emulator.takeReplies();
  p_.channel.sendRemote(replies);
}

// ------------------------------------------------------------------------------- keys

KeyCode Terminal::readKey() {
  core::Options &o = p_.options;
  while (core_.state.startupPending) {
    if (o.captureAtStart) {
      o.captureAtStart = false;
      return KeyCode::extended(platform::scan::kAltC);
    }
    if (!o.startupScript.empty()) {
      std::string name = o.startupScript;
      o.startupScript.clear();
      o.openDirectoryAtStart = false;
      p_.events.runScript(name);
      return {};
    }
    if (o.openDirectoryAtStart && !o.cableMode && !o.restartedIntoHost()) {
      o.openDirectoryAtStart = false;
      return KeyCode::extended(platform::scan::kAltD);
    }
    if (scriptRequested) {
      scriptRequested = false;
      return KeyCode::extended(platform::scan::kAlt1 + 2); // Alt-3: execute a script
    }
    if (o.restarted && o.restartedIntoHost() && p_.modes.plugged(core::ProgramMode::Host)) {
      core_.state.startupPending = false;
      p_.modes.switchTo(core::ProgramMode::Host);
      return {};
    }
    core_.state.startupPending = false;
  }
  return p_.channel.localKey().value_or(KeyCode{});
}

void Terminal::handleKey(const KeyCode &key) {
  if (key.empty())
    return;
  if (key.isExtended()) {
    command(key.scan());
    if (portReopenRequested) {
      portReopenRequested = false;
      serial::reopenPort(p_.port, core_.state.line);
    }
    return;
  }
  sendKey(key.ch());
}

void Terminal::sendKey(uint8_t c) {
  if ((c == kBackSpace || c == kDel) && core_.settings.swapBackspace())
    c = c == kBackSpace ? kDel : kBackSpace;
  watchTyped(c);
  const char byte = char(c);
  p_.channel.sendRemote(std::string_view(&byte, 1));
  if (c == kCr && p_.emulator.newLineMode())
    p_.channel.sendRemote("\n");
  if (halfDuplex_)
    echo(c);
}

void Terminal::echo(uint8_t c) {
  if (c == 17 || c == 19 || c == 26)
    return;
  p_.emulator.echoLocal(c, incomingAutoLinefeed());
}

bool Terminal::incomingAutoLinefeed() const {
  return core_.settings.autoLinefeed() || core_.state.hostMode();
}

void Terminal::setHalfDuplex(bool on) {
  halfDuplex_ = on;
  ui_.status.state.halfDuplex = on;
  ui_.status.markRedraw();
}

void Terminal::sendSequence(const std::string &bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0)
      core_.services.delayMs(kSendGapMs);
    uint8_t c = uint8_t(bytes[i]);
    p_.channel.sendRemote(std::string_view(&bytes[i], 1));
    p_.events.captured(c);
  }
}

// ------------------------------------------------------------------------------- split screen

bool Terminal::splitStep(bool processIncomingBytes) {
  screen::Screen &s = ui_.screen;
  s.hideCursor();
  s.setWindow(1, kRemoteTop, 80, kRemoteBottom);
  s.placeCursor(remoteCol_, remoteRow_);
  int handled = processIncomingBytes ? processIncoming() : 0;
  remoteCol_ = s.cursorCol();
  remoteRow_ = s.cursorRow();
  s.setWindow(1, kLocalTop, 80, kLocalBottom);
  s.placeCursor(localCol_, localRow_);
  s.showCursor();
  KeyCode key = readKey();
  if (!key.empty())
    splitKey(key);
  return handled > 0 || !key.empty();
}

void Terminal::splitKey(const KeyCode &key) {
  screen::Screen &s = ui_.screen;
  if (key.isExtended()) {
    // The command may draw anywhere; the areas' cursors are where they were.
    handleKey(key);
    if (split_) {
      s.setWindow(1, kLocalTop, 80, kLocalBottom);
      s.placeCursor(localCol_, localRow_);
    }
    return;
  }
  int fg = s.foreground(), bg = s.background();
  s.setColors(core_.settings.FG, core_.settings.BG);
  // The line is edited here before it is sent, so either rubout key takes back a character.
  uint8_t c = key.ch();
  if (c == kBackSpace || c == kDel) {
    if (!splitLine_.empty()) {
      splitLine_.pop_back();
      s.puts("\b \b");
    }
  } else if (c == kCr) {
    s.puts("\n");
    sendSplitLine(true);
  } else {
    s.putGlyph(c);
    splitLine_ += char(c);
    if (int(splitLine_.size()) >= kSplitLineMax) {
      s.puts("\n");
      sendSplitLine(false);
    }
  }
  localCol_ = s.cursorCol();
  localRow_ = s.cursorRow();
  showSplitCount();
  s.setColors(fg, bg);
  p_.emulator.restoreColours();
}

void Terminal::typedDuringWait(const KeyCode &key) {
  if (!split_ || key.isExtended()) {
    handleKey(key);
    return;
  }
  screen::Screen &s = ui_.screen;
  const screen::TextWindow w = s.window();
  const int col = s.cursorCol(), row = s.cursorRow();
  s.setWindow(1, kLocalTop, 80, kLocalBottom);
  s.placeCursor(localCol_, localRow_);
  splitKey(key);
  s.setWindow(w.left, w.top, w.right, w.bottom);
  s.placeCursor(col, row);
}

void Terminal::sendSplitLine(bool withCr) {
  std::string line = splitLine_;
  splitLine_.clear();
  if (withCr)
    line += char(kCr);
  sendSequence(line);
}

void Terminal::showSplitCount() {
  char text[8];
  std::snprintf(text, sizeof text, "[%3d]", int(splitLine_.size()));
  platform::CellGrid &g = ui_.screen.grid;
  uint8_t attr = uint8_t(((core_.settings.BG & 7) << 4) | (core_.settings.FG & 0x8F));
  for (int i = 0; text[i]; ++i)
    g.at(71 + i, kSplitRule) = {uint8_t(text[i]), attr};
}

void Terminal::drawSplitLayout() {
  platform::CellGrid &g = ui_.screen.grid;
  uint8_t attr = uint8_t(((core_.settings.BG & 7) << 4) | (core_.settings.FG & 0x8F));
  for (int col = 1; col <= 80; ++col) {
    g.at(col, 1) = {205, attr};
    g.at(col, kSplitRule) = {205, attr};
  }
  showSplitCount();
}

void Terminal::prepareScreen() {
  screen::Screen &s = ui_.screen;
  p_.emulator.reset();
  s.showCursor();
  s.onlineTop = split_ ? kRemoteTop : 1;
  s.onlineBottom = split_ ? kRemoteBottom : 24;
  s.useFullScreen();
  s.setColors(core_.settings.FG, core_.settings.BG);
  s.clearWindow();
  s.gotoXY(1, 1);
  if (split_) {
    splitLine_.clear();
    drawSplitLayout();
    remoteCol_ = 1;
    remoteRow_ = kRemoteTop;
    localCol_ = 1;
    localRow_ = kLocalTop;
    s.setWindow(1, kRemoteTop, 80, kRemoteBottom);
  } else {
    s.useOnlineArea();
  }
  ui_.status.state.vt100 = p_.emulator.vt100();
  ui_.status.markRedraw();
  ui_.status.draw();
}

// ------------------------------------------------------------------------------- the call

bool Terminal::callActive() const {
  return ui_.status.state.connected;
}

void Terminal::trackCall() {
  screen::StatusState &st = ui_.status.state;
  if (!st.connected && connectSeen_ && st.carrier) {
    // A call dialled by hand: it begins now, named by the number typed after ATD.
    connectSeen_ = false;
    typedCall_ = true;
    p_.modem.connectStart = core_.services.timeOfDay();
    p_.modem.connectStartText = core_.services.timeString();
    st.connected = true;
    st.partyName = dialled_.substr(0, 32);
    st.redrawName = true;
    shownTime_.clear();
  }
  if (!st.connected)
    return;
  int32_t seconds = core_.services.elapsedSince(p_.modem.connectStart) / 100;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", int(seconds / 60), int(seconds % 60));
  if (text != shownTime_) {
    shownTime_ = text;
    st.connectTime = text;
    ui_.status.markRedraw();
  }
}

void Terminal::resumeCall(bool typed) {
  connectSeen_ = false;
  typedCall_ = typed;
  ui_.status.state.connected = true;
  ui_.status.state.redrawName = true;
  shownTime_.clear();
  trackCall();
}

void Terminal::endCall() {
  connectSeen_ = false;
  if (!ui_.status.state.connected)
    return;
  ui_.status.state.connected = false;
  if (typedCall_) {
    typedCall_ = false;
    ui_.status.state.partyName.clear();
    ui_.status.state.redrawName = false;
  }
  ui_.status.markRedraw();
  p_.events.callEnded();
}

void Terminal::hangUp() {
  p_.modem.hangUp();
  endCall();
}

// ------------------------------------------------------------------------------- long operations

void Terminal::beginCarrierWatch() {
  carrierWatch_ = !p_.port.carrierForced() && p_.port.carrierPresent();
}

bool Terminal::checkKeysAndCarrier() {
  bool goOn = true;
  KeyCode key = p_.channel.localKey().value_or(KeyCode{});
  if (!key.empty() && !key.isExtended()) {
    if (key.ch() == 20 && core_.state.hostMode()) {
      terminateAfterCaller = !terminateAfterCaller;
      ui_.screen.printfAt(2, 11, "Terminate After Caller = %s ",
                         terminateAfterCaller ? "TRUE" : "FALSE");
    } else if (key.ch() == 27) {
      goOn = core_.services.askContinue();
    }
  }
  if (carrierWatch_ && !p_.channel.carrier()) {
    carrierWatch_ = false; // reported once
    ui_.status.markRedraw();
    // Host mode watches its caller's carrier itself; the operation only ends.
    if (!core_.state.hostMode()) {
      ui_.windows.open(60, 18, 76, 22);
      ui_.screen.puts("\n Carrier Loss");
      endCall();
      core_.services.alarmUntilKey(0);
      ui_.windows.close();
    }
    goOn = false;
  }
  return goOn;
}

} // namespace terminal
