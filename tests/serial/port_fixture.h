// The serial tests' common rig: a virtual clock, Services on it, the default settings, a fake
// line pair whose end 0 is the port's line and end 1 the remote the test plays, and the port.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/services.h"
#include "core/settings.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "serial/serial_port.h"
#include "tests/support/fake_line.h"
#include "tests/support/virtual_clock.h"

class PortFixture : public ::testing::Test {
protected:
  VirtualClock clock;
  platform::PosixDosFs fs;
  core::ProgramState state; // host mode is switched on here
  core::Services services{clock, fs, nullptr, &state};
  core::Settings settings;
  screen::Screen screen{settings};
  screen::StatusLine status{screen, services, settings};
  FakeLinePair pair{&clock};
  std::unique_ptr<platform::Line> remote = pair.open(1);
  std::string printed;
  serial::SerialPort port{services, settings, &status,
                          [this](int, std::string &) { return pair.open(0); }};

  PortFixture() {
    services.hooks.print = [this](const std::string &text) { printed += text; };
  }

  void openPort(long bps = 2400, int dataBits = 8, int parity = platform::kParityNone) {
    ASSERT_TRUE(port.open(1, bps, 1, dataBits, parity));
    remoteReceives(); // the strings sent while opening
    pair.clearWritten(0);
  }
  void remoteSends(const std::string &bytes) {
    remote->write(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
  // Everything the remote has received so far (the port is serviced first).
  std::string remoteReceives() {
    services.serviceAll();
    std::string got;
    uint8_t buf[4096];
    long n;
    while ((n = remote->read(buf, sizeof buf)) > 0)
      got.append(reinterpret_cast<char *>(buf), n);
    return got;
  }
  // What pollByte delivers until the ring is empty.
  std::string portReceives() {
    std::string got;
    while (auto b = port.pollByte())
      got += static_cast<char>(*b);
    return got;
  }
};
