// The transfer log: the time estimate shown before a file goes, and the per-file lines after it:
// the performance line on the screen and "  %-23s%s  %s  %s" in QK.LOG. The figures are pure
// functions (tested as tables); TransferLog writes them and keeps the session byte totals that
// the phone directory entry of the call receives when the call ends.
#pragma once

#include <cstdint>
#include <string>

namespace core {
class ActivityLog;
class Services;
} // namespace core
namespace screen {
class Screen;
}
namespace serial {
class SerialPort;
}

namespace transfer {

class Transfer;

// Blocks of 128 bytes in a file: (size - 1) / 128 + 1, and 0 for an empty file.
long estimateBlocks(int64_t size);
// Seconds a file takes at 84 % of the line's character rate: size x 1000 / (bps x 84).
long estimateSeconds(int64_t size, long bps);
// "%d Blocks.  %s Transfer Time." with the time as minutes and seconds, "%ld.%02ld".
std::string estimateLine(int64_t size, long bps);

// Hundredths of a second as the elapsed time of a log line, "h:mm:ss" as the status box shows
// it.
std::string durationText(int32_t hundredths);

// What one finished file gives: the screen line, the log text, and the bytes it adds to the
// session totals.
struct FileLogLine {
  std::string shown;   // " Performance Rating: %s.  %ld cps.\n"
  std::string logged;  // "  %-23s%s  %s  %s" (without the date and time of QK.LOG)
  int64_t counted = 0; // the bytes, or 0 when the rating is not believable
  bool sent = false;   // the label says "TX:" after its first character
};
// label: "XMODEM TX:" style; elapsed in hundredths; bps: the line speed; paced: the line is
// held to that speed (a serial device), so a rating above 150 % is not believed.
FileLogLine fileLogLine(const std::string &label, const std::string &file, int64_t bytes,
                        int32_t elapsed, long bps, bool paced = true);

class TransferLog {
public:
  TransferLog(core::Services &services, core::ActivityLog &log, screen::Screen &screen,
              serial::SerialPort &port, Transfer &transfer);

  // After each block-protocol file: show the performance line, log the file, add its bytes to
  // the session totals (which live in the engine, Transfer::bytesSent and bytesReceived).
  void logFile(const std::string &label, const std::string &file, int64_t bytes, int32_t startTime);
  // The line speed the ratings are measured against: the connection speed when there is one.
  long lineBps() const;

  // The session totals, and taking them (read and zero) when a call ends.
  int64_t sessionSent() const;
  int64_t sessionReceived() const;
  void takeSessionTotals(int64_t &sent, int64_t &received);

private:
  core::Services &services_;
  core::ActivityLog &log_;
  screen::Screen &screen_;
  serial::SerialPort &port_;
  Transfer &transfer_;
};

} // namespace transfer
