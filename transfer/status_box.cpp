// The status box of a transfer. Rows 2 to 7 of the text window: frame, two heading rows, the
// data row on row 6.
#include "transfer/status_box.h"

#include <cstdio>

#include "screen/screen.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {
// Paints the fixed frame and headings for either direction and formats the row of figures that
// changes inside it. The rule of 56 characters plus its two corners spans columns 3 to 60, so the
// right border stands at column 60 and a heading has 56 columns at most. The row functions only
// build text and touch no screen; placing it is left to the caller.
void drawBox(screen::Screen &screen, const char *top, const char *bottom) {
  std::string rule(56, '\xC4');
  screen.putsAt(3, 2, "\xDA" + rule + "\xBF");
  screen.putsAt(3, 3, std::string("\xB3") + top);
  screen.putsAt(60, 3, "\xB3");
  screen.putsAt(3, 4, std::string("\xB3") + bottom);
  screen.putsAt(60, 4, "\xB3");
  screen.putsAt(3, 5, "\xC3" + rule + "\xB4");
  screen.putsAt(3, 6, "\xB3");
  screen.putsAt(60, 6, "\xB3");
  screen.putsAt(3, 7, "\xC0" + rule + "\xD9");
}
} // namespace

void drawSenderBox(screen::Screen &screen) {
  drawBox(screen, "  Block      Error      Window     Sent     Elapse",
          "  Count      Count      Level      Pkt#     Time");
}

void drawReceiverBox(screen::Screen &screen) {
  drawBox(screen, "  Block      Error      Wanted     Recv'd   Elapse",
          "  Count      Count      Pkt#       Pkt#     Time");
}

std::string senderRow(const TransferStats &st, const std::string &elapsed) {
  char buf[120];
  int n = std::snprintf(buf, sizeof buf, "%5d      %3d      ", st.records, st.totalErrors);
  // Both branches add 11 characters, so the packet number keeps its column when the text changes.
  // Even with three ints of 11 characters n reaches only 52, so the size left never wraps.
  if (st.outstanding >= 9)
    n += std::snprintf(buf + n, sizeof buf - size_t(n), "STREAM     ");
  else
    n += std::snprintf(buf + n, sizeof buf - size_t(n), "%4d       ", st.outstanding);
  std::snprintf(buf + n, sizeof buf - size_t(n), "%3d  %s\n", st.lastPacket, elapsed.c_str());
  return buf;
}

std::string receiverRow(const TransferStats &st, int received, const std::string &elapsed) {
  char buf[120];
  std::snprintf(buf, sizeof buf, "%5d      %3d       %3d      %3d  %s\n", st.records,
                st.totalErrors, st.block, received, elapsed.c_str());
  return buf;
}

} // namespace transfer
