// Reads arbitrary bytes as NODELIST.BBS and as a caller's answers to the NET/NODE question, over
// the fake channel and the virtual clock. The first byte gives the caller's credit (low two bits)
// and whether he uses ANSI; the second how many of the following bytes he types; the rest is the
// node list. Checked: every line the list gives is cut to its length and holds no control
// character; the question ends with a caller status; a destination taken is one the list holds,
// costs one credit exactly when it is outside the own net, and that credit comes back when the
// message is not stored. Nothing crashes or hangs.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target net_mail_fuzz
//   build-fuzz/fuzz/net_mail_fuzz -max_len=4096 -max_total_time=300 /tmp/nodelist-corpus \
//       fuzz/corpus/net_mail_fuzz
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/services.h"
#include "host/caller.h"
#include "host/message_base.h"
#include "host/net_mail.h"
#include "host/schedule.h"
#include "host/user_file.h"
#include "host/user_record.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/host/fake_channel.h"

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
    char pattern[] = "/tmp/qk-nodelist-fuzz.XXXXXX";
    const char *made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

int credit(host::UserFile &users) {
  auto found = users.find("MARY JONES");
  check(found.has_value());
  return found->record.word(host::UserRecord::kNetCredit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  const uint8_t flags = data[0];
  const size_t typed = std::min<size_t>(data[1] % 64, size - 2);
  const std::string keys(reinterpret_cast<const char *>(data + 2), typed);
  const std::string list(reinterpret_cast<const char *>(data + 2 + typed), size - 2 - typed);
  std::ofstream(scratch() + "/NODELIST.BBS", std::ios::binary | std::ios::trunc) << list;
  for (const char *stale : {"/USER.CTL", "/USER.IDX"})
    std::remove((scratch() + stale).c_str());

  VirtualClock clock;
  platform::PosixDosFs fs(scratch());
  core::Services services(clock, fs, nullptr);
  services.homeDirectory = scratch();

  host::NodeList nodes(fs, "NODELIST.BBS");
  nodes.scan([](const std::string &line) {
    check(line.size() <= host::NodeList::kMaxLine);
    for (unsigned char c : line)
      check(c >= 32 && c != 0x7f);
    host::addressIn(line);
    return true;
  });
  host::parseAddress(keys);

  host::UserFile users(fs, clock, scratch(), false);
  check(users.open());
  host::UserRecord r;
  r.setText(host::UserRecord::kName, "Mary Jones");
  r.setWord(host::UserRecord::kNetCredit, flags & 3);
  const long record = users.add(r);
  check(record > 0);
  const int before = credit(users);

  FakeChannel line(clock);
  host::Caller caller(line, services, host::CallerSetup{});
  caller.startSession(true, 60);
  caller.ansi = flags & 4;
  line.type(keys);
  host::Schedule schedule;
  schedule.parse("NET 100\r\n");
  host::NetMail net(caller, services);
  net.schedule = &schedule;
  net.account = {record, scratch(), false, nullptr};

  host::MessageHeader h;
  bool chosen = false;
  const int st = net.askDestination(h, chosen);
  check(st >= host::STATUS_OK && st <= host::STATUS_HANGUP);
  if (chosen) {
    std::string found;
    check(nodes.find({h.destNet, h.destNode}, found) == host::NodeList::Result::Ok);
    check(!found.empty());
    check(credit(users) == before - (h.destNet == schedule.ownNet() ? 0 : 1));
  } else {
    check(credit(users) == before);
  }
  net.notStored();
  check(credit(users) == before);
  users.close();
  return 0;
}
