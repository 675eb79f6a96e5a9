// A whole logon against arbitrary files: the input's first part is USER.IDX, the next USER.CTL,
// the rest QKPASSWD.BBS; Joe Tester then calls and answers every question (city, phone, the
// password "secret" wherever one is asked). Checked: nothing crashes or hangs whatever the
// record, index or password file hold, the call ends with a caller status, and a caller who got
// in is found in USER.CTL afterwards.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target logon_fuzz
//   build-fuzz/fuzz/logon_fuzz -max_len=4096 -max_total_time=300 /tmp/logon-corpus \
//       fuzz/corpus/logon_fuzz
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/services.h"
#include "core/settings.h"
#include "host/call_session.h"
#include "host/caller.h"
#include "host/user_file.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/host/fake_channel.h"

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

const std::string &scratch() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/qk-logon-fuzz.XXXXXX";
    const char *d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

void put(const std::string &name, const uint8_t *data, size_t n, bool present = true) {
  const std::string path = scratch() + "/" + name;
  std::remove(path.c_str());
  if (!present)
    return;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    std::abort();
  if (n)
    std::fwrite(data, 1, n, f);
  std::fclose(f);
}

// Answers each question as it appears, in whatever order the logon asks them.
struct Responder : FakeChannel {
  using FakeChannel::FakeChannel;
  std::vector<std::pair<std::string, std::string>> answers;
  size_t answeredTo = 0;
  void showLocal(std::string_view text) override {
    FakeChannel::showLocal(text);
    for (const auto &[prompt, reply] : answers) {
      if (local.size() >= prompt.size() && local.size() > answeredTo &&
          local.compare(local.size() - prompt.size(), prompt.size(), prompt) == 0) {
        answeredTo = local.size();
        type(reply, kReplyMs);
        return;
      }
    }
  }
};

size_t lengthAt(const uint8_t *p, size_t left) {
  return std::min<size_t>(left, size_t(p[0] | p[1] << 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4)
    return 0;
  const size_t idx = lengthAt(data, size - 4);
  const size_t ctl = lengthAt(data + 2, size - 4 - idx);
  const uint8_t *p = data + 4;
  put("USER.IDX", p, idx, idx > 0); // none: made again from the records
  put("USER.CTL", p + idx, ctl, ctl > 0);
  put("QKPASSWD.BBS", p + idx + ctl, size - 4 - idx - ctl);
  put("USER.BAK", nullptr, 0, false);
  put("USER.NDX", nullptr, 0, false);
  put("QKFAILS.BBS", nullptr, 0, false);

  VirtualClock clock;
  platform::PosixDosFs fs(scratch());
  core::Services services(clock, fs, nullptr);
  services.homeDirectory = scratch();
  core::Settings settings;
  Responder line(clock);
  host::Caller caller(line, services, host::CallerSetup{});
  host::HostCounters counters;
  host::CallSession session(caller, services, settings, nullptr, counters);
  session.connectSpeed = "19200";
  // Every question gets an answer that fits it; the goodbye ends the call.
  line.answers = {
      {"graphics? [y/n] ", "n\r"}, {"FIRST name: ", "joe tester\r"}, {"[y/n]: ", "y\r"},
      {"continue: ", "\r"},        {"from? ", "springfield, il\r"},  {"number?  ", "5551234\r"},
      {"Password: ", "secret\r"},  {"password: ", "secret\r"},       {"verify it: ", "secret\r"},
      {"for help): ", "g\r"},      {"DISCONNECT? ", "y\r"},          {"process? ", "y\r"},
      {"want it?  ", "n\r"}};
  const int st = session.takeCall(false);
  check(st >= host::STATUS_OK && st <= host::STATUS_HANGUP);
  if (counters.calls == 1) {
    host::UserFile users(fs, clock, scratch(), false);
    check(users.open());
    check(users.find("Joe Tester").has_value());
  }
  return 0;
}
