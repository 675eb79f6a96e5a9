// Emulation speed: 10 MB of ANSI made up deterministically (text, colours, cursor moves, erases,
// line feeds that scroll, saved positions) goes through the emulator into the cell screen, and
// the same bytes through libvterm into its screen, in pieces of 1000 bytes as the terminal step
// hands them over. Prints MB/s of both and their ratio (ours / libvterm); the best of a few runs
// counts. Build with -DQK_BENCH=ON (a build without sanitizers gives the meaningful figure):
//   emulator_bench [MEGABYTES]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <vterm.h>

#include "core/settings.h"
#include "screen/screen.h"
#include "terminal/emulator.h"

namespace {

constexpr size_t kPiece = 1000;
constexpr int kRuns = 5;

// A small linear congruential generator: the same stream on every machine.
struct Lcg {
  uint32_t state = 12345;
  uint32_t next(uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % bound;
  }
};

std::string makeStream(size_t bytes) {
  static const char *const kWords[] = {"the",  "quick", "brown",    "fox",   "BBS",     "message",
                                       "file", "area",  "download", "sysop", "welcome", "caller"};
  std::string out;
  out.reserve(bytes + 64);
  Lcg rng;
  char buf[32];
  while (out.size() < bytes) {
    uint32_t kind = rng.next(100);
    if (kind < 55) { // a run of words
      for (uint32_t n = 1 + rng.next(8); n > 0; --n) {
        out += kWords[rng.next(12)];
        out += ' ';
      }
    } else if (kind < 62) { // shaded and boxed art
      for (uint32_t n = 1 + rng.next(20); n > 0; --n)
        out += char(0xB0 + rng.next(44));
    } else if (kind < 77) { // colours
      std::snprintf(buf, sizeof buf, "\033[%u;%u;%um", rng.next(2), 30 + rng.next(8),
                    40 + rng.next(8));
      out += buf;
    } else if (kind < 85) { // cursor moves
      if (rng.next(2))
        std::snprintf(buf, sizeof buf, "\033[%u;%uH", 1 + rng.next(24), 1 + rng.next(80));
      else
        std::snprintf(buf, sizeof buf, "\033[%u%c", 1 + rng.next(10), "ABCD"[rng.next(4)]);
      out += buf;
    } else if (kind < 89) { // erases
      static const char *const kErase[] = {"\033[K", "\033[1K", "\033[2K", "\033[J"};
      out += kErase[rng.next(4)];
    } else if (kind < 90) {
      out += "\033[2J";
    } else if (kind < 92) {
      out += rng.next(2) ? "\033[s" : "\033[u";
    } else { // new lines, which scroll at the bottom
      out += "\r\n";
    }
  }
  out.resize(bytes);
  return out;
}

template <class Feed> double bestSeconds(const std::string &stream, Feed feed) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < stream.size(); at += kPiece)
      feed(stream.data() + at, std::min(kPiece, stream.size() - at));
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

} // namespace

int main(int argc, char **argv) {
  const size_t megabytes = argc > 1 ? size_t(std::atoi(argv[1])) : 10;
  const std::string stream = makeStream(megabytes * 1000 * 1000);
  const double mb = double(stream.size()) / 1e6;

  core::Settings settings;
  screen::Screen screen(settings);
  screen.useOnlineArea();
  terminal::Emulator emulator(screen, settings);
  double ours = bestSeconds(stream, [&](const char *p, size_t n) {
    emulator.feed(reinterpret_cast<const uint8_t *>(p), n);
    emulator.takeReplies();
  });

  VTerm *vt = vterm_new(24, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen *vts = vterm_obtain_screen(vt);
  vterm_screen_reset(vts, 1);
  double theirs =
      bestSeconds(stream, [&](const char *p, size_t n) { vterm_input_write(vt, p, n); });

  // Read a cell back from each so that neither screen's work can be left out.
  VTermScreenCell cell;
  vterm_screen_get_cell(vts, VTermPos{0, 0}, &cell);
  vterm_free(vt);

  std::printf("emulator: %.1f MB in %.3f s = %.1f MB/s (cell %c)\n", mb, ours, mb / ours,
              screen.grid.at(1, 1).ch);
  std::printf("libvterm: %.1f MB in %.3f s = %.1f MB/s (cell %c)\n", mb, theirs, mb / theirs,
              cell.chars[0] ? char(cell.chars[0]) : ' ');
  std::printf("ratio (emulator / libvterm): %.2f\n", theirs / ours);
  return 0;
}
