// The block-protocol engine: one Transfer per Program runs Xmodem, WXmodem, Ymodem, Ymodem
// batch, Telink, 1k Telink, SEAlink and MegaLink in both directions straight on the SerialPort.
// The front-end (menus, file lists, the log line) sets the protocol, hands over a TransferList
// or a target path and reads the result back. Every wait goes through the Program's clock.
// Texts are written into the text window in force (the front-end's Transmit/Receive window).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transfer/block_frame.h"
#include "transfer/protocol.h"
#include "transfer/received_names.h"

namespace core {
class OperationWatch;
class Services;
struct Settings;
struct ProgramState;
} // namespace core
namespace platform {
class File;
}
namespace screen {
class Screen;
class Window;
class Keyboard;
} // namespace screen
namespace serial {
class SerialPort;
}

namespace transfer {

// What the status box and the log show about the file in progress.
struct TransferStats {
  int records = 0;     // 128-byte records sent or received
  int fileRecords = 0; // records in the file being sent
  int block = 1;       // next block number (send) or expected block (receive)
  int outstanding = 0; // blocks sent and not yet acknowledged
  int totalErrors = 0;
  int consecutiveErrors = 0;
  int errorLimit = 40;
  int lastPacket = 0;    // last block number sent, or received
  int32_t startTime = 0; // time of day in hundredths when the file began
  std::string lastError; // the last error text shown ("Checksum/CRC Error", ...)
};

class Transfer {
public:
  // watch: the terminal's Esc and carrier check, armed by the engine each time a transfer
  // begins. Without one the engine asks about Esc itself and tests the carrier unless FC is TRUE.
  Transfer(core::Services &services, const core::Settings &settings, core::ProgramState &state,
           serial::SerialPort &port, screen::Screen &screen, screen::Window &windows,
           screen::Keyboard *keyboard = nullptr, core::OperationWatch *watch = nullptr);
  ~Transfer();
  Transfer(const Transfer &) = delete;
  Transfer &operator=(const Transfer &) = delete;

  // Another watch in place of the one the engine was built with, for as long as the scope
  // lives (a script's transfer, where Esc cancels the script).
  class WatchScope {
  public:
    WatchScope(Transfer &transfer, core::OperationWatch &watch)
        : transfer_(transfer), saved_(transfer.watch_) {
      transfer.watch_ = &watch;
    }
    ~WatchScope() { transfer_.watch_ = saved_; }
    WatchScope(const WatchScope &) = delete;
    WatchScope &operator=(const WatchScope &) = delete;

  private:
    Transfer &transfer_;
    core::OperationWatch *saved_;
  };

  // --- set by the layers above ---
  // The per-file log line (label "XMODEM TX: " style without the trailing blank, the file name,
  // bytes moved, start time of day in hundredths). The front-end's version adds the bytes to
  // the session totals below; without it the engine adds them itself.
  std::function<void(const std::string &label, const std::string &file, int64_t bytes,
                     int32_t startTime)>
      logFile;
  // Host mode: the caller's minutes left; the receiver ends a transfer that outlasts them.
  std::function<int()> minutesLeft;
  // The terminal's checksum switch: plain Xmodem receives start with NAK instead of "C".
  bool checksumSwitch = false;
  // Where the program finds what it runs and reads, noted by the front-end before it changes
  // into the download directory; unset, the receiver notes it when it starts.
  std::optional<ReceivedNames> receivedNames;
  // Host mode: creates each received file in place of the plain create, exclusively and under
  // the upload rules; no file with exists set is a name already taken, without it a refusal.
  std::function<std::unique_ptr<platform::File>(const std::string &path, bool &exists)>
      createReceived;
  // Host mode: told of each name the receiver refuses by itself (a protected file, a device,
  // a program where the program looks for one), as the sender announced it, for the log.
  std::function<void(const std::string &name)> refusedName;

  // --- protocol selection ---
  ProtocolFlags flags;
  // Clear the flags; quote set DLE XON XOFF SYN; inter-byte time-out 2 s.
  void resetProtocol();
  // resetProtocol, then the flags, time-out and quote set of the code for that direction.
  // Codes that are not block protocols leave the flags clear.
  void selectProtocol(ProtocolCode code, Direction direction = Direction::Send);
  ProtocolCode protocol() const { return code_; }

  // --- the transfers ---
  // Send every file of the list (only the first without a header protocol).
  TransferResult sendFiles(const TransferList &list);
  // Receive into path: with a header protocol the directory part of path (up to the last "\"
  // "/" or ":") takes every file under the name the sender announces (stripped of any path and
  // never a refused name or a device); otherwise path is the file.
  TransferResult receiveFiles(const std::string &path);
  // Drain output and send five CAN and five BS (MegaLink with FD TRUE waits 5 s first).
  void sendCancel();
  // The abort check run between steps: false (and the carrier flag cleared) when the transfer
  // must end, after Esc and "Continue? y/n" answered no, or a lost carrier.
  bool pollAbort();

  // --- results ---
  TransferResult result = TransferResult::Done;
  std::string existingFile; // host mode: the received name that already exists
  TransferList received;    // host mode: the files received, flag 1
  const std::string &protocolName() const { return name_; } // "XMODEM", "BYMODM", ...
  const TransferStats &stats() const { return st_; }
  // Session byte totals (sent, received), added to by every logged file.
  int64_t bytesSent = 0;
  int64_t bytesReceived = 0;

  // Read one frame or reply of at most count bytes into frame: firstTimeoutMs for the first
  // byte, the inter-byte time-out after it. Shared by both directions.
  void receiveFrame(Frame &frame, int count, int firstTimeoutMs);

  // The port the transfers run on.
  serial::SerialPort &port() { return port_; }

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  core::Services &services_;
  const core::Settings &settings_;
  core::ProgramState &state_;
  serial::SerialPort &port_;
  screen::Screen &screen_;
  screen::Window &windows_;
  screen::Keyboard *keyboard_;
  core::OperationWatch *watch_;
  void armWatch(); // a transfer begins: the watch sees the carrier it starts with

  ProtocolCode code_ = ProtocolCode::Xmodem;
  Direction direction_ = Direction::Send;
  std::string name_ = "XMODEM";
  TransferStats st_;
  // "Continue? y/n" after too many errors: true to go on (errors reset), false cancels.
  bool continueAfterErrors();
  // Every long wait of the engine: until done() or the deadline, running the abort check at
  // least once a second, so Esc and a lost carrier are answered during a 40-second time-out.
  // False at the deadline or when the abort check ended the transfer.
  bool waitChecked(int64_t deadlineMs, const std::function<bool()> &done);
  friend struct Sender;
  friend struct Receiver;
  friend struct Line;
};

} // namespace transfer
