// Reads arbitrary bytes as a message area: the first part as MESSAGE.CTL, the rest as the text
// of message 1, then reads every header, searches the text, deletes message 1 (mending its
// reply chain) and stores a message whose lines are the text's. Checked: nothing crashes or
// hangs whatever the headers hold (replies pointing anywhere, a torn last record), a stored
// message is found again under the number it was given, and its text holds no control
// character but tabs and the ESC of a colour sequence.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target message_base_fuzz
//   build-fuzz/fuzz/message_base_fuzz -max_len=4096 -max_total_time=300 /tmp/message-corpus \
//       fuzz/corpus/message_base_fuzz
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/message_base.h"
#include "host/message_text.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/support/virtual_clock.h"

namespace {

void checkAt(bool ok, int line) {
  if (!ok) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
  }
}
#define check(ok) checkAt((ok), __LINE__)

const std::string &scratch() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/qk-message-fuzz.XXXXXX";
    const char *d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

void put(const std::string &name, const uint8_t *data, size_t n) {
  FILE *f = std::fopen((scratch() + "/" + name).c_str(), "wb");
  if (!f)
    std::abort();
  if (n)
    std::fwrite(data, 1, n, f);
  std::fclose(f);
}

std::string get(const std::string &name) {
  std::string bytes;
  if (FILE *f = std::fopen((scratch() + "/" + name).c_str(), "rb")) {
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
      bytes.append(block, got);
    std::fclose(f);
  }
  return bytes;
}

// A stored text: lines of text, tabs and colour sequences, each ended by LF.
bool cleanText(const std::string &text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b) {
      if (i + 1 >= text.size() || text[i + 1] != '[')
        return false;
      size_t j = i + 2;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';'))
        ++j;
      if (j >= text.size() || text[j] != 'm')
        return false;
      i = j;
    } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) {
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  // The first two bytes say where MESSAGE.CTL ends.
  const size_t ctl = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
  mkdir((scratch() + "/QKMSGS").c_str(), 0755);
  put("MESSAGE.CTL", data + 2, ctl);
  put("QKMSGS/00001.MSG", data + 2 + ctl, size - 2 - ctl);
  for (const char *stale : {"QKMSGS/00000.MSG", "QKMSGS/00002.MSG"})
    std::remove((scratch() + "/" + stale).c_str());

  platform::PosixDosFs fs(scratch());
  VirtualClock clock;
  host::MessageBase base(fs, clock, false);
  if (!base.open(scratch(), "12-30-26", "09:30"))
    return 0;
  const long next = base.nextNumber();
  check(next >= base.base() + 1);
  host::MessageHeader h;
  for (long n = base.base() + 1; n < next && n < base.base() + 64; ++n)
    if (base.readHeader(n, h))
      check(h.from.size() <= 30 && h.to.size() <= 30 && h.subject.size() <= 30);
  base.findText(1, "needle");
  base.remove(1);
  base.remove(base.base() + 1);

  const std::string text(reinterpret_cast<const char *>(data + 2 + ctl), size - 2 - ctl);
  std::vector<std::string> lines;
  for (size_t at = 0; at <= text.size() && lines.size() < 70;) {
    const size_t nl = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  host::MessageHeader fresh;
  fresh.from = "JOHN SMITH";
  fresh.subject = "fuzz";
  const long stored = base.store(fresh, lines);
  if (stored > 0) {
    check(base.readHeader(stored, h) && h.subject == "fuzz");
    char name[32];
    std::snprintf(name, sizeof name, "QKMSGS/%05ld.MSG", stored);
    check(cleanText(get(name)));
    std::remove((scratch() + "/" + name).c_str());
  } else {
    check(stored == host::MessageBase::kNotStored || stored == host::MessageBase::kAreaFull);
  }
  for (const std::string &l : lines)
    check(cleanText(host::cleanMessageLine(l)));
  return 0;
}
