// Two ends of a transfer on one virtual clock: each Node is what a Program brings to a transfer
// (its own Services, file system in a temp directory, screen, serial port, Transfer), joined to
// the other by a fake line pair that can drop, corrupt, duplicate and delay bytes. Each node
// runs on its own thread; a node can also play a scripted remote with the byte helpers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "tests/core/temp_dir.h"
#include "tests/support/fake_line.h"
#include "tests/support/virtual_clock.h"
#include "transfer/transfer.h"

struct Node {
  Node(VirtualClock &clock, FakeLinePair &pair, int end, const std::string &dir)
      : fs(dir), services(clock, fs, nullptr, &state), screen(settings), windows(screen, services),
        port(services, settings, nullptr,
             [&pair, end](int, std::string &) { return pair.open(end); }),
        transfer(services, settings, state, port, screen, windows) {
    services.hooks.print = [](const std::string &) {};
    port.open(1, 38400, 1, 8, platform::kParityNone);
  }

  std::optional<uint8_t> readByte(int ms) {
    std::optional<uint8_t> b;
    services.waitFor(services.clock().nowMs() + ms, [&] { return bool(b = port.pollByte()); });
    return b;
  }
  // Up to n bytes, each within ms of the one before.
  std::string read(size_t n, int ms) {
    std::string got;
    while (got.size() < n) {
      auto b = readByte(ms);
      if (!b)
        break;
      got += char(*b);
    }
    return got;
  }
  void send(const std::string &bytes) {
    port.sendBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    port.drainOutput();
  }
  std::string screenText() const {
    std::string all;
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col)
        all += char(screen.grid.at(col, row).ch);
      all += '\n';
    }
    return all;
  }

  core::Settings settings;
  core::ProgramState state;
  platform::PosixDosFs fs;
  core::Services services;
  screen::Screen screen;
  screen::Window windows;
  serial::SerialPort port;
  transfer::Transfer transfer;
};

class TransferPair : public ::testing::Test {
protected:
  TempDir sendDir, recvDir;
  // Noise on what each end writes, and the seed of the run; a fresh clock and line per run.
  FakeNoise noiseA, noiseB;
  uint32_t seed = 1;
  long wireBps = 0;  // the wire's speed in the next run; 0: the speed each port programs
  bool paced = true; // false: the ends stand for a pty or a socket, not a serial device
  std::unique_ptr<VirtualClock> clockPtr;
  std::unique_ptr<FakeLinePair> pairPtr;
  std::unique_ptr<Node> a, b; // a on end 0, b on end 1

  // Runs both sides to their end, each on its own thread with its own Node.
  void runBoth(const std::function<void(Node &)> &sideA, const std::function<void(Node &)> &sideB) {
    a.reset();
    b.reset();
    clockPtr = std::make_unique<VirtualClock>(2);
    pairPtr = std::make_unique<FakeLinePair>(clockPtr.get(), 1 << 20, seed);
    VirtualClock &clock = *clockPtr;
    FakeLinePair &pair = *pairPtr;
    pair.transit = true; // bytes take their time at 38400 bps: replies follow what they answer
    pair.wireBps = wireBps;
    pair.paced = paced;
    pair.setNoise(0, noiseA);
    pair.setNoise(1, noiseB);
    std::thread ta([&] {
      a = std::make_unique<Node>(clock, pair, 0, sendDir.path());
      sideA(*a);
      clock.leave();
    });
    std::thread tb([&] {
      b = std::make_unique<Node>(clock, pair, 1, recvDir.path());
      sideB(*b);
      clock.leave();
    });
    ta.join();
    tb.join();
  }

  struct Outcome {
    transfer::TransferResult sent, received;
  };
  // Our sender (a) against our receiver (b) with one protocol.
  Outcome transferFiles(transfer::ProtocolCode code, const std::vector<std::string> &names,
                        const std::string &target,
                        const std::function<void(Node &, Node &)> &prepare = {}) {
    Outcome out{};
    runBoth(
        [&](Node &n) {
          n.transfer.selectProtocol(code, transfer::Direction::Send);
          transfer::TransferList list;
          for (const auto &name : names)
            list.files.push_back({name, 1});
          out.sent = n.transfer.sendFiles(list);
        },
        [&](Node &n) {
          n.transfer.selectProtocol(code, transfer::Direction::Receive);
          out.received = n.transfer.receiveFiles(target);
        });
    (void)prepare;
    return out;
  }
};

inline std::string randomBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = char(x >> 24);
  }
  return s;
}

// Equal bytes, or where they part and how long each is (files are too long to print).
inline ::testing::AssertionResult sameBytes(const std::string &got, const std::string &want) {
  if (got == want)
    return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i])
    ++i;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << ", first difference at offset " << i;
}
