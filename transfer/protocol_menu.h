// The Protocol Menu: the table of protocol codes A to V with their menu lines, keys and label
// names (the ten external entries E0..E9 fill M to V from the settings), where each line is
// shown (terminal, host, phone directory), and the menu window that turns a key into a code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "transfer/protocol.h"

namespace core {
struct ExternalProtocol;
struct Settings;
} // namespace core
namespace screen {
class Keyboard;
class Screen;
class Window;
} // namespace screen

namespace transfer {

enum class ProtocolKind { Block, Placeholder, CisB, External };

// Where a menu is shown. A line's first column decides: blank lines everywhere, "0" (CIS "B")
// in the terminal and the phone directory only, "p" (placeholders) and "x" (unused external
// slots) nowhere.
enum class MenuPlace { Terminal, Host, PhoneDirectory };

struct ProtocolLine {
  ProtocolCode code;
  std::string text;  // "  [T]  Telink": first column, then what the menu shows
  char key = 0;      // the key that selects it, 0 for none
  std::string label; // the name in labels and logs: "TELINK", "ZMODEM", ...
  ProtocolKind kind = ProtocolKind::Block;
  int external = -1; // 0..9 for M..V
  bool shownIn(MenuPlace place) const;
};

class ProtocolTable {
public:
  static constexpr int kCodes = 22; // A to V

  explicit ProtocolTable(const core::Settings &settings);

  const std::vector<ProtocolLine> &lines() const { return lines_; }
  // The line of a code; null for a letter outside A..V.
  const ProtocolLine *line(ProtocolCode code) const;
  const ProtocolLine *line(char letter) const;
  // The code a key selects: the first line whose key holds it (letters in either case).
  std::optional<ProtocolCode> codeForKey(char key) const;
  // The external entry behind M..V, or null.
  const core::ExternalProtocol *external(ProtocolCode code) const;

private:
  const core::Settings *settings_;
  std::vector<ProtocolLine> lines_;
};

// The menu window titled "Protocol Menu": keys are read until Esc (nullopt) or a key that
// selects a code shown in that place.
std::optional<ProtocolCode> protocolMenu(screen::Screen &screen, screen::Window &windows,
                                         screen::Keyboard &keyboard, const ProtocolTable &table,
                                         MenuPlace place = MenuPlace::Terminal);

} // namespace transfer
