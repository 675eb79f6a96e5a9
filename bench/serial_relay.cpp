// Benchmark driver: relays COUNT bytes from one terminal device to another through two
// SerialPorts (pollBytes on the first, sendBytes on the second), the way the program's own loops
// move bytes, then drains and waits for its standard input to close. serial_throughput.sh feeds and
// times it.
//   serial_relay IN_DEVICE OUT_DEVICE COUNT
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/services.h"
#include "core/settings.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"
#include "platform/posix/tty_line.h"
#include "serial/serial_port.h"

namespace {

serial::LineFactory deviceFactory(const std::string &path) {
  return [path](int, std::string &error) -> std::unique_ptr<platform::Line> {
    return platform::TtyLine::open(path, error);
  };
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: serial_relay IN_DEVICE OUT_DEVICE COUNT\n");
    return 2;
  }
  long count = std::atol(argv[3]);
  platform::RealClock clock;
  platform::PosixDosFs fs;
  core::Services services(clock, fs, nullptr);
  core::Settings settings;
  serial::SerialPort in(services, settings, nullptr, deviceFactory(argv[1]));
  serial::SerialPort out(services, settings, nullptr, deviceFactory(argv[2]));
  if (!in.open(1, 115200, 1, 8, platform::kParityNone) ||
      !out.open(2, 115200, 1, 8, platform::kParityNone))
    return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  long moved = 0;
  uint8_t buf[serial::SerialPort::kRxSize];
  while (moved < count) {
    size_t n;
    while ((n = in.pollBytes(buf, sizeof buf)) > 0) {
      out.sendBytes(buf, n);
      moved += long(n);
    }
    if (moved < count && !services.waitFor(clock.nowMs() + 10000, [&] { return in.rxCount() > 0; }))
      break; // the feeder stopped
  }
  out.drainOutput();
  // A pty that closes drops what its other side has not read yet: stay until the feeder has all
  // of it and closes our standard input.
  while (std::getchar() != EOF) {
  }
  return moved == count ? 0 : 1;
}
