// A line on a termios device: a serial port, a USB serial adapter or a pseudo-terminal. The
// device runs raw and non-blocking with CLOCAL set, so a carrier drop never hangs the descriptor
// up; carrier is read from the modem-status lines instead. A pseudo-terminal has no modem-status
// lines: its carrier is "the master is still open", seen as the absence of POLLHUP; nor has it a
// framed wire, so a data format is accepted there and changes nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/line.h"
#include "platform/posix/unique_fd.h"

namespace platform {

class TtyLine : public Line {
public:
  // Opens path. On failure returns null and sets error to a message that names the path (a file
  // that is not a terminal is refused).
  static std::unique_ptr<TtyLine> open(const std::string &path, std::string &error);
  ~TtyLine() override;
  TtyLine(const TtyLine &) = delete;
  TtyLine &operator=(const TtyLine &) = delete;

  long read(uint8_t *buf, size_t max) override;
  long write(const uint8_t *buf, size_t len) override;
  bool writable() override;
  void pollOutFds(std::vector<int> &out) const override;
  void pollFds(std::vector<int> &out) const override;

  bool setSpeed(long bps) override;
  bool setFormat(int dataBits, int parity, int stopBits) override;
  void setDtr(bool on) override;
  void setRts(bool on) override;
  void sendBreak(int ms) override;
  bool carrier() override;
  bool cts() override;

  std::string name() const override { return path_; }
  int descriptor() const override { return fd_.get(); }
  // True when the device has no modem-status lines (a pseudo-terminal).
  bool isPty() const { return !hasModemLines_; }
  bool pacedBySpeed() const override { return !isPty(); }

private:
  TtyLine(UniqueFd fd, std::string path, bool hasModemLines);
  bool hungUp();
  void setModemBit(int bit, bool on);

  UniqueFd fd_;
  std::string path_;
  bool hasModemLines_;
  bool gone_ = false; // the other side hung up or the device vanished: no more polling
};

} // namespace platform
