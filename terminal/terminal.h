// The online terminal loop: one step moves received bytes through the emulator (watching for an
// automatic Zmodem start), reads at most one key and sends it or runs its command. Commands sit
// in a table keyed by scan code that the other layers bind into; the terminal binds its own
// (duplex, split screen, monitor, beeps, help, exit, hang-up, the cursor and keypad sequences).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/context.h"
#include "core/operation_watch.h"
#include "platform/key_code.h"
#include "screen/ui_context.h"

namespace core {
class Channel;
class ModeTable;
struct Options;
} // namespace core
namespace platform {
class Printer;
}
namespace serial {
class SerialPort;
class Modem;
} // namespace serial

namespace terminal {

class Emulator;

using platform::KeyCode;

// What the terminal hands to the rest of the program, given to it once when it is built. The
// Program answers each event with the part it belongs to; tests give a recording one.
class TerminalEvents {
public:
  virtual ~TerminalEvents() = default;
  // Start-up action 2: the script named on the command line.
  virtual void runScript(const std::string &name) = 0;
  // Whether a received Zmodem start ("rz\r**" and CAN) is acted on (a receiver is there), and
  // acting on it.
  virtual bool receivesZmodem() = 0;
  virtual void zmodemStart() = 0;
  // Every character a key sequence sent and every one displayed (the capture buffer).
  virtual void captured(uint8_t c) = 0;
  // F11: keyboard-macro recording stops; true when a recording was on.
  virtual bool stopRecording() = 0;
  // The current call ended (the dialer logs the disconnect).
  virtual void callEnded() = 0;
};

// What the terminal works with besides the program core and the user interface.
struct TerminalParts {
  core::Options &options;
  core::ModeTable &modes; // start-up action 5 resumes host mode through it
  core::Channel &channel; // keys in, keys and replies out, the carrier of long operations
  serial::SerialPort &port;
  serial::Modem &modem;
  Emulator &emulator;
  TerminalEvents &events;
  platform::Printer *printer = nullptr;
};

class Terminal : public core::OperationWatch {
public:
  static constexpr int kBytesPerStep = 1000;
  static constexpr int kSplitLineMax = 254;
  static constexpr int kSendGapMs = 10; // between the characters of a sequence or a split line

  Terminal(const core::Context &core, const screen::UiContext &ui, const TerminalParts &parts);
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;

  // --- the loop ---
  // One pass: received bytes (when processIncoming), then at most one key. True when it had
  // something to do; false lets the main loop block until a key, a byte or the next second.
  bool step(bool processIncoming = true);
  // Up to kBytesPerStep received bytes to the emulator; the number handled.
  int processIncoming();
  // Received bytes through the same path (the Zmodem detector, the emulator, its replies), for
  // a script's WAIT that takes them one at a time.
  void receiveBytes(const uint8_t *bytes, size_t n) { receive(bytes, n); }
  // A key typed while a script waits on the line: in split-screen mode an ordinary key goes to
  // the local half (shown there, sent with its line at Enter), as at the online screen, and
  // the screen is left where the remote text goes on; otherwise as handleKey.
  void typedDuringWait(const KeyCode &key);
  // The keyboard's next key (never waits), after the start-up actions still to come.
  KeyCode readKey();
  // Send an ordinary key, or run an extended key's command.
  void handleKey(const KeyCode &key);
  // Run the command bound to a scan code; a command that returns a key has it dispatched.
  void command(uint8_t scan);

  // A command of the key table. It returns the key to dispatch next, or an empty code.
  using Command = std::function<KeyCode()>;
  // Bind (or, with an empty command, unbind) the command of an extended key.
  void bind(uint8_t scan, Command command);
  bool bound(uint8_t scan) const;

  // --- long operations (ASCII transmit, block transfers) ---
  // Arm the carrier watch at the start of an operation: a loss is reported once, and only when
  // the operation began with a carrier.
  void beginCarrierWatch() override;
  // Esc asks whether to go on; a lost carrier is reported in the "Carrier Loss" window. True to
  // go on; false when the operator said no or the carrier was lost.
  bool checkKeysAndCarrier() override;

  // --- the screen ---
  // Reset the emulator and draw the online screen afresh: the whole area, or the split layout.
  void prepareScreen();
  void exitWindow(); // Alt-X
  void helpScreen(); // Alt-H

  // --- the current call, as the status line shows it ---
  // A call begins when the carrier is up after a CONNECT result went past on the screen (a
  // number dialled by typing ATDT, named on the status line by what followed ATD), unless the
  // dialer has recorded it already through Modem::connected. Either way its time on line
  // (minutes:seconds since Modem::connectStart) is kept on the status line; it ends when the
  // carrier is lost or the terminal hangs up.
  void trackCall();
  void endCall();
  // Alt-Q: the modem hangs up and the call ends.
  void hangUp();
  bool callActive() const;
  // A call that went on across the door runner's restart: up again with its old start time and
  // name (Modem::connectStart and the status line's party name are set by the caller); typed
  // says it was noticed here rather than recorded by the dialer.
  void resumeCall(bool typed);
  bool typedCall() const { return typedCall_; }

  // --- flags of the design ---
  bool splitScreen() const { return split_; }
  bool halfDuplex() const { return halfDuplex_; }
  void setHalfDuplex(bool on);
  bool checksumReceive() const { return checksum_; }
  bool incomingAutoLinefeed() const;
  int32_t timeFixStart = -1;         // Alt-F: time of day in hundredths, -1 when never set
  bool scriptRequested = false;      // a script the configuration asks for (start-up action 4)
  bool portReopenRequested = false;  // set by setup: reopen the port after its command
  bool terminateAfterCaller = false; // host mode's Ctrl-T

private:
  core::Context core_;
  screen::UiContext ui_;
  TerminalParts p_;
  Command commands_[256];
  int dispatchDepth_ = 0;

  bool split_ = false;
  bool halfDuplex_ = false;
  bool checksum_ = false;
  bool carrierWatch_ = false;

  // Zmodem start detector: the bytes since the last 'r'. The stars that may be the start's
  // are held back from the display until it is known (a start is never shown).
  uint8_t detector_[16] = {};
  int detectorIndex_ = 0;
  std::string heldStars_;
  int64_t heldSinceMs_ = 0;
  // The result line being received, to notice a CONNECT.
  std::string resultLine_;
  bool connectSeen_ = false;
  bool typedCall_ = false; // the call was noticed here, not recorded by the dialer
  std::string typedLine_;  // the line being typed, to notice a dial command
  std::string dialled_;    // what followed the last ATD typed
  std::string shownTime_;

  // Split layout: the cursors of the two areas (absolute) and the local line.
  int remoteCol_ = 1, remoteRow_ = 2;
  int localCol_ = 1, localRow_ = 19;
  std::string splitLine_;

  void bindOwnCommands();
  size_t receive(const uint8_t *bytes, size_t n);
  bool zmodemDetector(uint8_t byte); // true when the byte completed a Zmodem start
  bool startUnderway() const;
  void showHeldStars();
  void watchResult(uint8_t byte);
  void watchTyped(uint8_t c);
  void sendReplies();
  void sendKey(uint8_t c);
  void echo(uint8_t c);
  void sendSequence(const std::string &bytes);
  bool splitStep(bool processIncoming);
  void splitKey(const KeyCode &key);
  void sendSplitLine(bool withCr);
  void showSplitCount();
  void drawSplitLayout();
  void toggle(bool &flag, bool &shown);
};

} // namespace terminal
