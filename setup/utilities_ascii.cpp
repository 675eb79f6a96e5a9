// ASCII transmit: a text file sent to the remote as if typed, line by line, with the line end
// and pacing of the settings (PC, EL, BP, ED, AD, AE). XON/XOFF from the remote is honoured for
// the duration and given back on every way out. Every wait here (for queued bytes, the pacing
// echo, the delays, the closing quiet) watches Esc and the carrier, and blocks between looks.
#include <algorithm>
#include <string>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "setup/utilities.h"
#include "terminal/terminal.h"

namespace setup {

namespace {

constexpr uint8_t kCr = 13, kLf = 10;
constexpr int kLookMs = 100;           // how often a wait looks at the keys and the carrier
constexpr int kPacingWaitMs = 5000;    // for the remote's pacing character
constexpr int kQuietMs = 500;          // no received byte this long ends the closing wait
constexpr int kStuckMs = 30000;        // queued bytes that move no further are given up
constexpr int kQueuedAfterLine = 40;   // bytes left waiting before the next line
constexpr int kQueuedBeforePacing = 5; // ...and before the wait for the pacing character

using core::upper;

} // namespace

std::optional<uint8_t> pacingCharacter(const std::string &pc) {
  if (pc.empty())
    return std::nullopt;
  std::string u = upper(pc);
  if (u == "|" || u == "CR")
    return kCr;
  if (u == "LF")
    return kLf;
  return uint8_t(pc[0]);
}

std::string lineEnd(const std::string &el, bool hostMode) {
  if (hostMode)
    return "\r\n";
  std::string u = upper(el);
  std::string end;
  if (u.find("CR") != std::string::npos)
    end += '\r';
  if (u.find("LF") != std::string::npos)
    end += '\n';
  return end.empty() ? "\n" : end;
}

bool Utilities::transmitAsciiFile(const std::string &given) {
  p_.windows.open(10, 8, 71, 16, "Transmit ASCII File");
  std::string name = given;
  std::unique_ptr<core::TextReader> reader =
      given.empty() ? askFileName(name) : openOrdinary(given);
  if (!reader) {
    p_.windows.close();
    return false;
  }
  serial::SerialPort &port = p_.port;
  // XON/XOFF is the remote's for the transfer and given back whichever way it ends.
  struct XonXoffHeld {
    serial::SerialPort &port;
    bool before;
    ~XonXoffHeld() { port.setXonXoff(before); }
  } held{port, port.xonXoffEnabled};
  port.purgeInput();
  port.purgeOutput();
  port.setXonXoff(true);
  p_.terminal.beginCarrierWatch();
  bool whole = sendLines(*reader);
  if (whole && !p_.state.hostMode())
    showReceivedUntilQuiet();
  p_.windows.close();
  return whole;
}

bool Utilities::sendLines(core::TextReader &reader) {
  const core::Settings &s = p_.settings;
  serial::SerialPort &port = p_.port;
  std::string end = lineEnd(s.EL, p_.state.hostMode());
  std::optional<uint8_t> pacing = pacingCharacter(s.PC);
  bool echo = p_.state.hostMode() || p_.terminal.halfDuplex() || core::isTrue(s.AE);
  std::string line;
  bool first = true;
  // A line goes whole, however long: the line buffer's size is no reason to drop text.
  while (reader.readLine(line, std::string::npos)) {
    line.erase(
        std::remove_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }),
        line.end());
    if (!first && s.ED > 0 && !pause(s.ED))
      return false;
    first = false;
    if (line.empty() && core::isTrue(s.BP))
      line = "  ";
    for (char c : line) {
      if (s.AD > 0 && (!waitQueued(0) || !pause(s.AD)))
        return false;
      port.sendByte(uint8_t(c));
      if (echo)
        p_.screen.putChar(uint8_t(c));
    }
    port.sendText(end);
    if (echo)
      p_.screen.puts("\n");
    if (!waitQueued(kQueuedAfterLine))
      return false;
    if (pacing && (!waitQueued(kQueuedBeforePacing) || !waitQueued(0) || !waitEchoOf(*pacing)))
      return false;
    if (!p_.terminal.checkKeysAndCarrier())
      return false;
  }
  return true;
}

bool Utilities::waitQueued(int atMost) {
  serial::SerialPort &port = p_.port;
  core::Services &sv = p_.services;
  int lastCount = port.txCount();
  int64_t movedAt = sv.clock().nowMs();
  for (;;) {
    sv.serviceAll();
    int count = port.txCount();
    if (count <= atMost || !port.online())
      return true;
    if (!p_.terminal.checkKeysAndCarrier())
      return false;
    int64_t now = sv.clock().nowMs();
    if (count != lastCount) {
      lastCount = count;
      movedAt = now;
    } else if (now - movedAt >= kStuckMs && !port.ctsHeld) {
      port.purgeOutput(); // a line that has taken nothing for so long loses what is queued
      movedAt = now;
    }
    if (port.txHeld) {
      port.serviceTransmitHold(); // an XOFF holds until the remote, a key or about 30 s lift it
      continue;
    }
    sv.waitFor(now + kLookMs, [&] { return port.txCount() <= atMost || p_.keyboard.hit(); });
  }
}

bool Utilities::pause(int ms) {
  core::Services &sv = p_.services;
  int64_t deadline = sv.clock().nowMs() + ms;
  for (;;) {
    if (!p_.terminal.checkKeysAndCarrier())
      return false;
    int64_t now = sv.clock().nowMs();
    if (now >= deadline)
      return true;
    sv.waitFor(std::min(deadline, now + kLookMs), [this] { return p_.keyboard.hit(); });
  }
}

void Utilities::showReceived(uint8_t c) {
  p_.screen.putChar(c);
}

bool Utilities::waitEchoOf(uint8_t pacing) {
  core::Services &sv = p_.services;
  serial::SerialPort &port = p_.port;
  int64_t deadline = sv.clock().nowMs() + kPacingWaitMs;
  for (;;) {
    while (std::optional<uint8_t> b = port.pollByte()) {
      showReceived(*b);
      if (*b == pacing)
        return true;
    }
    int64_t now = sv.clock().nowMs();
    if (now >= deadline)
      return true; // no answer: the next line goes anyway
    if (!p_.terminal.checkKeysAndCarrier())
      return false;
    sv.waitFor(std::min(deadline, now + kLookMs),
               [&] { return port.rxCount() > 0 || p_.keyboard.hit(); });
  }
}

void Utilities::showReceivedUntilQuiet() {
  core::Services &sv = p_.services;
  serial::SerialPort &port = p_.port;
  int64_t quietUntil = sv.clock().nowMs() + kQuietMs;
  for (;;) {
    bool any = false;
    while (std::optional<uint8_t> b = port.pollByte()) {
      showReceived(*b);
      any = true;
    }
    int64_t now = sv.clock().nowMs();
    if (any)
      quietUntil = now + kQuietMs;
    else if (now >= quietUntil)
      return;
    if (!p_.terminal.checkKeysAndCarrier())
      return;
    sv.waitFor(std::min(quietUntil, now + kLookMs),
               [&] { return port.rxCount() > 0 || p_.keyboard.hit(); });
  }
}

} // namespace setup
