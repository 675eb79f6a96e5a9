// Reads arbitrary bytes as a ".KEY" file and as a recorded ".MAC" file and plays them through
// the keyboard macros' playback engine, as the keyboard would: a function key a macro types
// starts that key's macro (nested), a typed line is answered at once. The first byte picks the
// comment character and whether the call's password holds escapes of its own. Checked: every
// playback ends within a bound (a macro that plays itself, or a ring of them, is stopped), no
// key is empty, and what was played, recorded as the recorder writes it and played back, types
// the same keys again (every recording plays back as typed, unless "%" is the comment character).
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target macro_fuzz
//   build-fuzz/fuzz/macro_fuzz -max_len=8192 -max_total_time=300 /tmp/macro-corpus \
//       fuzz/corpus/macro_fuzz
// Seeds: .KEY files of 40 CR LF lines with every escape, and recordings with NUL scan codes.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/posix/posix_dos_fs.h"
#include "terminal/macro_player.h"
#include "terminal/macro_table.h"

namespace {

using platform::KeyCode;
using terminal::MacroPlayer;
using terminal::MacroStep;

void checkAt(bool ok, int line) {
  if (ok)
    return;
  std::fprintf(stderr, "macro_fuzz: check failed at line %d\n", line);
  std::abort();
}
#define check(ok) checkAt((ok), __LINE__)

const std::string &scratchDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/qk-macro-fuzz-XXXXXX";
    check(mkdtemp(tmpl) != nullptr);
    return std::string(tmpl);
  }();
  return dir;
}

void writeBytes(const std::string &path, const std::string &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  check(f != nullptr);
  check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  std::fclose(f);
}

// Plays what the player was started with to its end; the keys it typed, function keys played
// as their macros (when a table is given). A bound on the steps catches a playback that never
// ends.
std::vector<KeyCode> playOut(MacroPlayer &player, const terminal::MacroContext &context,
                             const terminal::MacroTable *table, size_t bound) {
  std::vector<KeyCode> keys;
  size_t steps = 0;
  while (player.active()) {
    check(++steps <= bound);
    MacroStep step = player.next(context);
    if (step.kind == MacroStep::Kind::End)
      break;
    if (step.kind != MacroStep::Kind::Key)
      continue; // a pause, or a line the user types: nothing to deliver
    check(!step.key.empty());
    if (table) {
      if (std::optional<int> n = terminal::MacroTable::indexOf(step.key)) {
        if (!table->text(*n).empty() && !player.playText(table->text(*n), true))
          break; // the bound on nested loads stopped it
        continue;
      }
    }
    keys.push_back(step.key);
  }
  return keys;
}

// The keys a recording of `keys` plays back, read through a file as a recording is.
std::vector<KeyCode> replayed(platform::DosFs &fs, const std::vector<KeyCode> &keys,
                              const terminal::MacroContext &context,
                              std::vector<KeyCode> &recorded) {
  std::string bytes;
  for (const KeyCode &k : keys) {
    std::string b = terminal::recordedBytes(k, context.commentChar);
    if (b.empty())
      continue;
    bytes += b;
    recorded.push_back(k);
  }
  const std::string path = scratchDir() + "/REPLAY.MAC";
  writeBytes(path, bytes);
  MacroPlayer player;
  player.playFile(fs.open(path, platform::OpenMode::Read));
  return playOut(player, context, nullptr, 4 * bytes.size() + 16);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t head = data[0];
  const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  platform::PosixDosFs fs;
  terminal::MacroContext context;
  const char comments[] = {';', '|', '%', '{', '~', 'x', '\0', '\x7f'};
  context.commentChar = comments[head & 7];
  context.lineSpeed = "2400";
  context.comPort = '1';
  context.password = (head & 8) ? "%P|{@F1}~;" : "secret";
  context.remoteConsole = (head & 16) != 0;
  // What one "%" escape can insert at most.
  const size_t insert = std::max<size_t>(context.password.size(), 8);

  // As a .KEY file: every macro played from its function key.
  const std::string keyPath = scratchDir() + "/FUZZ.KEY";
  writeBytes(keyPath, bytes);
  terminal::MacroTable table;
  check(table.load(fs, keyPath) == terminal::MacroTable::Load::Read);
  const size_t textBound = size_t(MacroPlayer::kMaxLoads + 2) * MacroPlayer::kBufferSize * insert;
  std::vector<KeyCode> typed;
  for (int n = 0; n < terminal::MacroTable::kMacros; ++n) {
    check(table.text(n).size() <= terminal::MacroTable::kMaxLine);
    MacroPlayer player;
    if (!table.text(n).empty() && player.playText(table.text(n))) {
      std::vector<KeyCode> keys = playOut(player, context, &table, textBound);
      if (typed.size() < 4096)
        typed.insert(typed.end(), keys.begin(), keys.end());
    }
  }

  // As a recording: read through the file in chunks.
  const std::string macPath = scratchDir() + "/FUZZ.MAC";
  writeBytes(macPath, bytes);
  MacroPlayer player;
  player.playFile(fs.open(macPath, platform::OpenMode::Read));
  std::vector<KeyCode> keys = playOut(player, context, nullptr, (bytes.size() + 1) * insert + 16);
  typed.insert(typed.end(), keys.begin(), keys.end());

  // Whatever was typed, recorded and played back, types the same keys. With "%" as the comment
  // character no escape can be written (each one would be a comment), so there is nothing to
  // hold the recording to.
  if (context.commentChar == '%')
    return 0;
  std::vector<KeyCode> recorded;
  std::vector<KeyCode> again = replayed(fs, typed, context, recorded);
  if (again.size() != recorded.size())
    std::fprintf(stderr, "macro_fuzz: %zu keys recorded, %zu played back\n", recorded.size(),
                 again.size());
  check(again.size() == recorded.size());
  for (size_t i = 0; i < again.size(); ++i) {
    if (!(again[i] == recorded[i]))
      std::fprintf(stderr, "macro_fuzz: key %zu played back as %d/%02x, typed as %d/%02x\n", i,
                   again[i].isExtended(), again[i].isExtended() ? again[i].scan() : again[i].ch(),
                   recorded[i].isExtended(),
                   recorded[i].isExtended() ? recorded[i].scan() : recorded[i].ch());
    check(again[i] == recorded[i]);
  }
  return 0;
}
