// The estimate and the per-file log line. Ratings are per cent of the line's character rate
// (bps / 10); on a line held to its speed a rating above 150 means the clock or the count is
// wrong, so the file's bytes are left out of the totals rather than inflate them. A pty or the
// built-in modem is not held to its nominal speed: there the rating is shown as measured.
#include "transfer/transfer_log.h"

#include <cstdio>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/text.h"
#include "platform/line.h"
#include "screen/screen.h"
#include "serial/serial_port.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

constexpr int64_t kMaxRating = 150;

using core::format;

} // namespace

long estimateBlocks(int64_t size) {
  return size <= 0 ? 0 : long((size - 1) / 128 + 1);
}

long estimateSeconds(int64_t size, long bps) {
  if (size <= 0 || bps <= 0)
    return 0;
  return long(size * 1000 / (int64_t(bps) * 84));
}

std::string estimateLine(int64_t size, long bps) {
  long seconds = estimateSeconds(size, bps);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%ld Blocks.  %s Transfer Time.", estimateBlocks(size),
                format("%ld.%02ld", seconds / 60, seconds % 60).c_str());
  return buf;
}

std::string durationText(int32_t hundredths) {
  if (hundredths < 0)
    hundredths = 0;
  long seconds = hundredths / 100;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return buf;
}

FileLogLine fileLogLine(const std::string &label, const std::string &file, int64_t bytes,
                        int32_t elapsed, long bps, bool paced) {
  FileLogLine out;
  const int64_t whole = elapsed < 0 ? 0 : elapsed / 100;
  const int64_t seconds = whole < 1 ? 1 : whole;
  const int64_t cps = bytes / seconds;
  // Wide arithmetic: a long file on a fast line must not wrap into a wrong rating.
  const bool believable = bps > 0 && bytes >= 0;
  const int64_t rating = believable ? bytes * 1000 / (int64_t(bps) * seconds) : -1;
  std::string ratingText;
  if (!believable || (paced && rating > kMaxRating)) {
    ratingText = "    ??  ";
    // On a line held to its speed the count is what cannot be believed; a pty or a socket
    // moves faster than its nominal speed, and there the bytes are real.
    if (paced || bytes < 0)
      bytes = 0;
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%6ld %%", long(rating));
    ratingText = buf;
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, " Performance Rating: %s.  %ld cps.\n", ratingText.c_str(),
                long(cps));
  out.shown = buf;
  const std::string what = label + " " + file;
  std::snprintf(buf, sizeof buf, "  %-23s%8ld  %s  %s", what.c_str(), long(bytes),
                durationText(elapsed).c_str(), ratingText.c_str());
  out.logged = buf;
  out.counted = bytes;
  out.sent = label.size() > 1 && label.find("TX:", 1) != std::string::npos;
  return out;
}

TransferLog::TransferLog(core::Services &services, core::ActivityLog &log, screen::Screen &screen,
                         serial::SerialPort &port, Transfer &transfer)
    : services_(services), log_(log), screen_(screen), port_(port), transfer_(transfer) {}

long TransferLog::lineBps() const {
  return port_.connectBps > 0 ? port_.connectBps : port_.portBps;
}

void TransferLog::logFile(const std::string &label, const std::string &file, int64_t bytes,
                          int32_t startTime) {
  platform::Line *line0 = port_.line();
  const bool paced = line0 == nullptr || line0->pacedBySpeed();
  FileLogLine line =
      fileLogLine(label, file, bytes, services_.elapsedSince(startTime), lineBps(), paced);
  screen_.puts(line.shown);
  if (line.sent)
    transfer_.bytesSent += line.counted;
  else
    transfer_.bytesReceived += line.counted;
  log_.write(line.logged);
}

int64_t TransferLog::sessionSent() const {
  return transfer_.bytesSent;
}

int64_t TransferLog::sessionReceived() const {
  return transfer_.bytesReceived;
}

void TransferLog::takeSessionTotals(int64_t &sent, int64_t &received) {
  sent = transfer_.bytesSent;
  received = transfer_.bytesReceived;
  transfer_.bytesSent = 0;
  transfer_.bytesReceived = 0;
}

} // namespace transfer
