// The terminal's transfer commands: the Transmit and Receive windows (Alt-T and Alt-R, PgUp and
// PgDn while VT-100 is off) that choose a protocol, ask for a file name (with a pick list when
// sending), check the free disk space, and run the block engine, CIS "B" or an external entry.
// It also owns the per-file log line the engine calls after each file, and the session totals.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/context.h"
#include "platform/key_code.h"
#include "screen/ui_context.h"
#include "transfer/protocol.h"
#include "transfer/protocol_menu.h"
#include "transfer/transfer_log.h"

namespace serial {
class SerialPort;
}

namespace transfer {

class Transfer;

// What the transfer windows ask of the parts above them, given once when they are built. The
// Program answers with the dialer's call and the external protocols.
class FrontEndLinks {
public:
  virtual ~FrontEndLinks() = default;
  // The protocol letter of the phone directory entry being called ('A'..'V' preselects; anything
  // else runs the menu).
  virtual char callProtocol() = 0;
  // Whether external entries (codes M..V) and CIS "B" can be run; when not, the window says so.
  virtual bool runsExternals() = 0;
  // Runs an external entry with direction "TX" or "RX" and the file pattern.
  virtual TransferResult runExternal(const std::string &direction, const std::string &spec,
                                     ProtocolCode code) = 0;
  // Runs the CIS "B" program with direction and file pattern.
  virtual TransferResult runCisB(const std::string &direction, const std::string &spec) = 0;
};

class FrontEnd {
public:
  // links: none in a bench of the windows alone (the menu always, no external protocols).
  FrontEnd(const core::Context &core, const screen::UiContext &ui, serial::SerialPort &port,
           Transfer &transfer, FrontEndLinks *links = nullptr);
  ~FrontEnd();
  FrontEnd(const FrontEnd &) = delete;
  FrontEnd &operator=(const FrontEnd &) = delete;

  // --- set by the layers above ---
  // Whether VT-100 emulation is on (PgUp and PgDn then belong to the remote); default: the
  // setting's switch.
  std::function<bool()> vt100Active;

  // --- the commands ---
  // Alt-T and Alt-R. They return the key to dispatch next (none, so far).
  platform::KeyCode transmit();
  platform::KeyCode receive();
  // Alt-T, Alt-R, and PgUp/PgDn with VT-100 off run their command and give its returned key;
  // any other key gives nullopt and is the caller's.
  std::optional<platform::KeyCode> commandKey(const platform::KeyCode &key);
  // The Protocol Menu of the terminal: a code, or nullopt for Esc.
  std::optional<ProtocolCode> protocolMenu();

  // --- the two halves of a command, inside the open Transmit/Receive window ---
  struct Request {
    ProtocolCode code = ProtocolCode::Xmodem;
    std::string name;  // the typed file name or pattern ("*" for batch receives)
    bool pick = false; // Tab: show the pick list before sending
  };
  // Steps 1 to 5: the disk-space question, the protocol, the file name. nullopt: canceled.
  std::optional<Request> ask(Direction direction);
  // Sending with a block protocol: expand the name in the current directory, asking again while
  // nothing matches (an empty answer or Esc gives up), then the pick list when asked for. The
  // list to send, or nullopt when there is nothing to send.
  std::optional<TransferList> chooseFiles(Request &request);

  const ProtocolTable &table() const { return table_; }
  TransferLog &log() { return log_; }
  // The file name the last window ended with, offered again next time.
  std::string lastName;

private:
  core::Services &services_;
  const core::Settings &settings_;
  core::ProgramState &state_;
  screen::Screen &screen_;
  screen::Window &windows_;
  screen::StatusLine &status_;
  screen::Keyboard &keyboard_;
  serial::SerialPort &port_;
  Transfer &transfer_;
  FrontEndLinks *links_;
  ProtocolTable table_;
  TransferLog log_;

  bool asksName(ProtocolCode code, Direction direction) const;
  bool offersPickList(ProtocolCode code, Direction direction) const;
  std::optional<ProtocolCode> preselected() const;
  void showSelected(ProtocolCode code, bool name, bool pick);
  void runSend(Request &request);
  void runReceive(Request &request);
  TransferResult notAvailable(const std::string &what);
  void strikeAnyKey();
};

} // namespace transfer
