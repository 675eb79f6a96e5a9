// The serial line under the driver: what stands in for the UART and its modem-control lines. A
// line is a termios device (serial port, USB adapter, pseudo-terminal) or the built-in modem on
// TCP. It never blocks: read takes what is waiting, write takes what fits. It knows nothing of
// the driver's rings, holds or flow control; SerialPort moves bytes through it from service().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/waitable.h"

namespace platform {

// The environment names of a call handed to the program the door runner starts again: its
// descriptor, and what Line::handOver returned for it.
inline constexpr const char *kLineFdVariable = "QKLINEFD";
inline constexpr const char *kLineTelnetVariable = "QKLINETELNET";

// Parity codes, as the driver numbers them.
enum : int { kParityNone = 0, kParityEven = 1, kParityOdd = 2, kParityMark = 3 };

class Line : public Waitable {
public:
  // Take up to max bytes that have arrived. Returns the count (0 when nothing is waiting), or -1
  // when the line has failed for good (device gone, pty master closed); carrier() is then false.
  virtual long read(uint8_t *buf, size_t max) = 0;
  // Offer bytes for sending. Returns how many were taken (possibly fewer than len, possibly 0
  // when the line cannot take more now), or -1 when the line has failed. Never blocks.
  virtual long write(const uint8_t *buf, size_t len) = 0;
  // True when write would take at least one byte now.
  virtual bool writable() = 0;
  // Descriptors to poll for output readiness while the owner has bytes that write refused.
  virtual void pollOutFds(std::vector<int> &out) const {}

  // Line speed in bit/s. False when the device refuses it (an unknown rate); the built-in modem
  // takes any rate and ignores it.
  virtual bool setSpeed(long bps) = 0;
  // Data bits 7 or 8, parity kParity*, stop bits 1 or 2. Mark parity is done by the driver in
  // software (bit 7 set on sending, stripped on receiving), so the line itself then runs with 8
  // data bits and no parity. False when the values are out of range or refused.
  virtual bool setFormat(int dataBits, int parity, int stopBits) = 0;
  // The modem-control outputs. On a pseudo-terminal they do not exist and are ignored; on the
  // built-in modem, dropping DTR hangs up a call.
  virtual void setDtr(bool on) = 0;
  virtual void setRts(bool on) = 0;
  // Hold the line in BREAK for ms milliseconds. It may block that long inside one system call
  // (never a busy loop); where there is no BREAK (pty, modem in command mode) it returns at once.
  virtual void sendBreak(int ms) = 0;

  // DCD. A real device reports its modem-status input; a pseudo-terminal reports whether the
  // program on its other side (the master) still holds it open; the built-in modem reports a
  // call in progress.
  virtual bool carrier() = 0;
  // CTS. Lines without the signal (pty, modem) always report true.
  virtual bool cts() = 0;

  // What the line is, for messages: the device path, or "modem" with its listen address.
  virtual std::string name() const = 0;
  // Where the caller of the current (or last) call came from: the built-in modem's numeric
  // address of the caller; empty on lines that cannot tell.
  virtual std::string peerAddress() const { return {}; }
  virtual bool isModem() const { return false; }
  // True when bytes cannot move faster than the line speed (a real serial device); false for a
  // pty or a socket, where the speed is only a number and a transfer may run far faster.
  virtual bool pacedBySpeed() const { return true; }
  // Characters a second the line is seen to carry now, where that can be measured (the built-in
  // modem's TCP connection); 0 where it cannot, and where the speed says it (a serial device).
  virtual long measuredCps() const { return 0; }
  // The descriptor that carries the data, for handing the line to a child: the device, or the
  // modem's connected socket; -1 when there is none.
  virtual int descriptor() const = 0;
  // Readies the line for a program that takes its descriptor over across an exec (the door
  // runner): what is queued for the line is sent first. Returns what the next owner needs to go
  // on with the call (the built-in modem's telnet state), or empty when there is nothing.
  virtual std::string handOver() { return {}; }
  // Sends what the line itself still holds of what write took, giving up once it has taken
  // nothing for idleMs (a reader that has stopped). Lines that hold nothing return at once.
  virtual void flush(int idleMs) {}
};

} // namespace platform
