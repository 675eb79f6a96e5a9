// The terminal's events for tests and fuzz targets that build a Terminal without a Program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terminal/terminal.h"

// The terminal's events as a test sets them: empty ones do nothing (no Zmodem receiver, no
// recording), the others are counted or kept.
struct TestTerminalEvents : terminal::TerminalEvents {
  std::function<void()> zmodem;         // set: a receiver is there
  std::function<void(uint8_t)> capture; // what the capture buffer would keep
  std::function<bool()> recording;      // F11's answer
  std::vector<std::string> scripts;     // start-up scripts asked for
  int callsEnded = 0;

  void runScript(const std::string &name) override { scripts.push_back(name); }
  bool receivesZmodem() override { return bool(zmodem); }
  void zmodemStart() override { zmodem(); }
  void captured(uint8_t c) override {
    if (capture)
      capture(c);
  }
  bool stopRecording() override { return recording && recording(); }
  void callEnded() override { ++callsEnded; }
};
