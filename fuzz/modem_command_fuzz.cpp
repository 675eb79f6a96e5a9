// Feeds arbitrary bytes to the built-in modem in command mode, as the program's user, a script
// or a phone directory's dial strings would type them: AT command lines with echo, editing,
// A/ repeats, S-registers, result forms, hang-ups and dial strings, with DTR dropped now and
// then. No name or address is ever looked up or called: the name lookup below finds nothing,
// so every dial string is parsed and ends in a result without touching any network. Checked:
// no call comes up, the output stays within a bound per byte typed, the registers keep to a
// byte.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target modem_command_fuzz
//   build-fuzz/fuzz/modem_command_fuzz -max_len=2048 -max_total_time=300 /tmp/modem-corpus \
//       fuzz/corpus/modem_command_fuzz
#include <netdb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/posix/modem_line.h"
#include "tests/support/virtual_clock.h"

// Takes the C library's place in this program only: a dial never reaches a resolver or a host.
extern "C" int getaddrinfo(const char *, const char *, const struct addrinfo *,
                           struct addrinfo **res) {
  *res = nullptr;
  return EAI_NONAME;
}

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

// The most one typed byte can make the modem say: a repeated line (A/) of S-register queries.
constexpr size_t kOutputPerByte = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VirtualClock clock;
  std::string error;
  std::unique_ptr<platform::ModemLine> modem =
      platform::ModemLine::open(clock, std::nullopt, error);
  check(modem != nullptr);
  size_t i = 0;
  uint8_t out[4096];
  while (i < size) {
    size_t piece = 1 + (data[i] % 29);
    if (piece > size - i)
      piece = size - i;
    if (data[i] == 0xFE) {
      modem->setDtr(false);
      modem->setDtr(true);
    }
    size_t taken = 0;
    while (taken < piece) {
      long n = modem->write(data + i + taken, piece - taken);
      check(n >= 0);
      if (n == 0)
        break;
      taken += size_t(n);
    }
    i += piece;
    clock.advance(data[i - 1] % 4 == 0 ? 1100 : 10);
    modem->service();
    size_t said = 0;
    long n;
    while ((n = modem->read(out, sizeof out)) > 0)
      said += size_t(n);
    check(said <= kOutputPerByte * piece + 64);
    check(!modem->carrier());
    check(!modem->online());
    for (int reg = 0; reg < 100; ++reg)
      check(modem->sRegister(reg) >= 0 && modem->sRegister(reg) <= 255);
  }
  return 0;
}
