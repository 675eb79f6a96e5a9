// Feeds arbitrary bytes to the block receiver as a hostile sender would: first straight through
// the frame decoder in every mode with the check values, header parsers and name cleaning, then
// as the whole line of a receive (the first byte picks the protocol) on the virtual clock over a
// fake line, so that every frame meets the validator and the replies. Besides the sanitizers'
// findings it checks that nothing is written outside the target directory.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target transfer_fuzz
//   mkdir -p /tmp/xfer-corpus && build-fuzz/fuzz/transfer_fuzz -max_len=4096 \
//       -max_total_time=300 /tmp/xfer-corpus
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "tests/support/fake_line.h"
#include "tests/support/virtual_clock.h"
#include "transfer/block_frame.h"
#include "transfer/check_values.h"
#include "transfer/transfer.h"

namespace {

using namespace transfer;

void decodeEveryWay(const uint8_t *data, size_t size) {
  for (int m = 0; m < 32; ++m) {
    FrameAssembler::Mode mode;
    mode.decode = m & 1;
    mode.synRestarts = m & 2;
    mode.hunt = m & 4;
    mode.megaLink = m & 8;
    mode.nakSent = m & 16;
    mode.expectStart = mode.megaLink ? ctl::MEGA : ctl::SOH;
    Frame frame;
    auto assembler = std::make_unique<FrameAssembler>(frame, 133, mode);
    for (size_t i = 0; i < size; ++i) {
      auto event = assembler->feed(data[i]);
      if (frame.length > Frame::kCapacity || frame.length > assembler->wanted())
        std::abort();
      if (event == FrameAssembler::Event::Complete || event == FrameAssembler::Event::EndNow) {
        for (int check : {kChecksum, kCrc16, kCrc32})
          checkValueOk(frame, check, m & 1);
        parseTelinkHeader(frame);
        FileHeader h = parseYmodemHeader(frame);
        std::string name = safeFileName(h.name);
        if (name.find_first_of("/\\:") != std::string::npos || name == "..")
          std::abort();
        modem7ToName(std::string(reinterpret_cast<const char *>(frame.bytes),
                                 size_t(std::min(frame.length, 24))));
        assembler = std::make_unique<FrameAssembler>(frame, 133, mode);
      }
    }
  }
}

const ProtocolCode kCodes[] = {
    ProtocolCode::Xmodem, ProtocolCode::Wxmodem,  ProtocolCode::Ymodem,  ProtocolCode::YmodemBatch,
    ProtocolCode::Telink, ProtocolCode::Telink1k, ProtocolCode::Sealink, ProtocolCode::Megalink};

void receiveHostile(const uint8_t *data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path root = [] {
    fs::path p = fs::temp_directory_path() / "qk-transfer-fuzz";
    fs::create_directories(p / "in");
    return p;
  }();
  ProtocolCode code = kCodes[data[0] % 8];
  VirtualClock clock;
  FakeLinePair pair(&clock);
  auto remote = pair.open(1);
  remote->write(data + 1, size - 1);
  core::Settings settings;
  core::ProgramState state;
  state.mode = core::ProgramMode::Host; // no questions to wait on: errors cancel
  platform::PosixDosFs fsys((root / "in").string());
  core::Services services(clock, fsys, nullptr, &state);
  services.hooks.print = [](const std::string &) {};
  screen::Screen screen(settings);
  screen::Window windows(screen, services);
  serial::SerialPort port(services, settings, nullptr,
                          [&](int, std::string &) { return pair.open(0); });
  port.open(1, 38400, 1, 8, platform::kParityNone);
  Transfer engine(services, settings, state, port, screen, windows);
  engine.selectProtocol(code, Direction::Receive);
  engine.receiveFiles((root / "in").string() + "/FUZZ.BIN");
  for (const auto &entry : fs::directory_iterator(root))
    if (entry.path().filename() != "in")
      std::abort(); // something was written beside the target directory
  std::error_code ec;
  fs::remove_all(root / "in", ec);
  fs::create_directories(root / "in");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  decodeEveryWay(data, size);
  receiveHostile(data, size);
  return 0;
}
