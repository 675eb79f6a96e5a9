// The transfer status box: headings and the one data row the sender and the receiver keep up
// to date, at column 6 of row 6 of the text window in force.
#pragma once

#include <cstdint>
#include <string>

namespace screen {
class Screen;
}

namespace transfer {

struct TransferStats;

void drawSenderBox(screen::Screen &screen);
void drawReceiverBox(screen::Screen &screen);
// "%5d      %3d      " records, errors; "%4d       " outstanding or "STREAM     " from 9 on;
// "%3d  %s\n" last packet, elapsed time.
std::string senderRow(const TransferStats &st, const std::string &elapsed);
// "%5d      %3d       %3d      %3d  %s\n" records, errors, expected and received block, time.
std::string receiverRow(const TransferStats &st, int received, const std::string &elapsed);

// How often the data row is redrawn: at most about ten times a second, because a fast line
// moves hundreds of blocks a second and drawing each cost the transfer more than it showed.
// A forced row (an error, the end of a file) always goes.
class StatusPace {
public:
  static constexpr int64_t kGapMs = 100;
  bool due(int64_t nowMs, bool force) {
    if (!force && shown_ && nowMs - lastMs_ < kGapMs)
      return false;
    shown_ = true;
    lastMs_ = nowMs;
    return true;
  }
  void restart() { shown_ = false; } // a new file: its first row goes at once

private:
  bool shown_ = false;
  int64_t lastMs_ = 0;
};

} // namespace transfer
