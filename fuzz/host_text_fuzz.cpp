// Reads arbitrary bytes as the host's text files and typed lines: SCHEDULE.BBS, QKPASSWD.BBS,
// the area lists, TRASHCAN.BBS lines, a display file's variable line, typed-ahead answers and
// the markup of a message. Checked: the next event is due within a day or there is none, no
// plain caller ever receives an escape character from markup that held none, typed-ahead
// answers never grow the stack past its size, and nothing crashes or hangs.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target host_text_fuzz
//   build-fuzz/fuzz/host_text_fuzz -max_len=4096 -max_total_time=300 /tmp/host-corpus \
//       fuzz/corpus/host_text_fuzz
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/area_list.h"
#include "host/command_stack.h"
#include "host/markup.h"
#include "host/password_file.h"
#include "host/schedule.h"
#include "host/variable_line.h"

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

class Collect : public host::CallerOutput {
public:
  std::string bytes;
  int write(const std::string &text) override {
    bytes += text;
    return 0;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);

  host::Schedule schedule;
  schedule.parse(text);
  for (int hour : {0, 7, 12, 23})
    for (int minute : {0, 30, 59}) {
      host::Schedule::Next n = schedule.nextEvent(hour, minute);
      check(n.minutes == host::Schedule::kNoEvent || (n.minutes >= 0 && n.minutes <= 1440));
      check(n.command.size() <= host::Schedule::kMaxCommand);
    }

  for (const host::PasswordLine &p : host::parsePasswordFile(text))
    check(p.password.size() <= 20);
  host::visibleAreas(text, 'B', false);
  const size_t nl = text.find('\n');
  host::trashcanMatches(text.substr(0, nl), "JOHN", "SMITH");

  host::CallerValues v;
  v.name = "John Smith";
  check(host::variableLine(text, v).size() <= 257);

  host::CommandStack stack;
  stack.split(text);
  check(stack.text().size() <= host::CommandStack::kMaxStack);
  std::string answer;
  for (int i = 0; i < 80 && stack.take(answer, 30); ++i)
    check(answer.size() <= 30);

  Collect plain;
  host::Markup(plain, {{2, 0}, {14, 0}}, {{7, 1}, {15, 1}}).print(false, text);
  if (text.find('\x1b') == std::string::npos)
    check(plain.bytes.find('\x1b') == std::string::npos);
  Collect ansi;
  host::Markup(ansi, {{2, 0}, {14, 0}}, {{7, 1}, {15, 1}}).print(true, text);
  return 0;
}
