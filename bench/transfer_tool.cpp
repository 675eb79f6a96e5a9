// Benchmark driver: runs the block-protocol engine on a terminal device on the real clock, the
// way the program does, so transfer_bench.sh can time it against lrzsz.
//   transfer_tool send CODE DEVICE FILE...    (CODE: a protocol letter, D Xmodem ... K MegaLink)
//   transfer_tool recv CODE DEVICE TARGET     (TARGET: the file, or a directory ending in "/")
// Exit code 0 when the transfer reports done.
#include <cstdio>
#include <memory>
#include <string>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"
#include "platform/posix/tty_line.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "transfer/transfer.h"

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: transfer_tool send|recv CODE DEVICE FILE...\n");
    return 2;
  }
  std::string mode = argv[1], device = argv[3];
  auto code = static_cast<transfer::ProtocolCode>(argv[2][0]);
  platform::RealClock clock;
  platform::PosixDosFs fs;
  core::Services services(clock, fs, nullptr);
  services.hooks.print = [](const std::string &) {};
  core::Settings settings;
  core::ProgramState state;
  screen::Screen screen(settings);
  screen::Window windows(screen, services);
  serial::SerialPort port(services, settings, nullptr, [&](int, std::string &error) {
    return std::unique_ptr<platform::Line>(platform::TtyLine::open(device, error));
  });
  if (!port.open(1, 115200, 1, 8, platform::kParityNone))
    return 2;
  transfer::Transfer engine(services, settings, state, port, screen, windows);
  transfer::TransferResult result;
  if (mode == "send") {
    engine.selectProtocol(code, transfer::Direction::Send);
    transfer::TransferList list;
    for (int i = 4; i < argc; ++i)
      list.files.push_back({argv[i], 1});
    result = engine.sendFiles(list);
  } else {
    engine.selectProtocol(code, transfer::Direction::Receive);
    result = engine.receiveFiles(argv[4]);
  }
  port.drainOutput();
  return result == transfer::TransferResult::Done ? 0 : 1;
}
