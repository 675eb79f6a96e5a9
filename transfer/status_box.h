// The transfer status box: headings and the one data row the sender and the receiver keep up
// to date, at column 6 of row 6 of the text window in force.
#pragma once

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

} // namespace transfer
