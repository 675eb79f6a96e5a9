// The help screen (Alt-H): a full-screen frame titled "Help" with the command keys in three
// columns. It is drawn like a window but left on the screen when the command returns, until
// received text or Alt-W overwrites it.
#include <iterator>
#include <string>

#include "core/program_state.h"
#include "core/settings.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "terminal/terminal.h"

namespace terminal {

namespace {

struct HelpEntry {
  const char *name; // empty: a blank line; a name without a key is a line of its own
  const char *key;
};

constexpr HelpEntry kFileTransfer[] = {
    {"Receive", "Alt-R"},
    {"Transmit", "Alt-T"},
    {"ASCII Transmit", "Alt-A"},
    {"Checksum Mode", "Alt-5"},
    {"Capture On/Off", "Alt-C"},
    {"Capture Pause", "Alt-4"},
    {"View Capture", "Alt-8"},
    {"Screen Dump", "Alt-2"},
    {"Copy a File", "Alt-Y"},
    {"View a File", "Alt-V"},
    {"Print a File", "Alt-P"},
    {"Kill a File", "Alt-K"},
    {"Disk Directory", "Alt-L"},
    {"New Drive/Dir", "Alt-N"},
    {"", nullptr},
    {"In addition, if VT-100", nullptr},
    {"mode is not active:", nullptr},
    {"Receive", "PgDn"},
    {"Transmit", "PgUp"},
};

constexpr HelpEntry kDialing[] = {
    {"Dial Directory", "Alt-D"}, {"Redial Last", "Alt-G"},    {"Circular Dial", "Alt-6"},
    {"Sort Directory", "Alt-O"}, {"Hang Up", "Alt-Q"},        {"Send Break", "Alt-B"},
    {"Line Settings", "Alt-S"},  {"Execute Script", "Alt-3"}, {"Macro Setup", "Alt-M"},
    {"Record Keys", "^PgUp"},    {"Stop Recording", "F11"},   {"Play Back Keys", "F12"},
    {"Manual Log", "Alt-0"},     {"Time Fix", "Alt-F"},       {"Time Report", "Alt-U"},
};

constexpr HelpEntry kMiscellaneous[] = {
    {"Program Setup", "Alt-I"},   {"Half/Full Duplex", "Alt-E"}, {"Split Screen", "Alt-7"},
    {"Monitor Mode", "Alt-Z"},    {"Beeps On/Off", "Alt-9"},     {"Printer Echo", "^PrtSc"},
    {"Freeze Status", "S-F12"},   {"Clear Screen", "Alt-W"},     {"Program Version", "Alt-J"},
    {"Shell to DOS", "Alt-1"},    {"DOS Command", "Alt-="},      {"Exec Port", "S-F11"},
    {"Start Host mode", "Alt--"}, {"Exit Program", "Alt-X"},
};

constexpr const char *kHostModeNotBuilt = " n/a  ";
constexpr int kKeyWidth = 6;

// " Name ..... Key   ": the name dotted out to labelWidth, the key in a field of its own.
std::string entryText(const HelpEntry &e, int labelWidth, const char *key) {
  std::string text = " ";
  if (!key)
    return text + e.name;
  std::string label = std::string(e.name) + " ";
  if (int(label.size()) < labelWidth)
    label += std::string(size_t(labelWidth) - label.size(), '.');
  std::string field = key;
  field.resize(kKeyWidth, ' ');
  return text + label + " " + field;
}

} // namespace

void Terminal::helpScreen() {
  screen::Screen &s = ui_.screen;
  p_.port.purgeInput();
  ui_.windows.open(1, 1, 80, 24, "Help");

  struct Column {
    const HelpEntry *entries;
    int count;
    int x, width, labelWidth;
    const char *heading;
  };
  const Column columns[] = {
      {kFileTransfer, int(std::size(kFileTransfer)), 1, 24, 16, "File Transfer"},
      {kDialing, int(std::size(kDialing)), 27, 24, 16, "Dialing & Scripts"},
      {kMiscellaneous, int(std::size(kMiscellaneous)), 53, 26, 18, "Miscellaneous"},
  };
  const core::Settings &set = core_.settings;
  for (const Column &c : columns) {
    std::string heading = c.heading;
    s.setColors(set.HF, set.HB);
    s.putsAt(c.x + (c.width - int(heading.size())) / 2, 1, heading);
    s.setColors(set.WF, set.WB);
    s.putsAt(c.x, 2, std::string(size_t(c.width), '\304'));
    for (int i = 0; i < c.count; ++i) {
      const HelpEntry &e = c.entries[i];
      const char *key = e.key;
      if (key && std::string(key) == "Alt--" && !core_.state.hostModeBuilt)
        key = kHostModeNotBuilt;
      s.putsAt(c.x, 3 + i, entryText(e, c.labelWidth, key));
    }
  }
  // Beside the PgDn/PgUp note: how a Linux terminal types the Alt keys.
  s.setColors(set.WF, set.WB);
  s.putsAt(28, 18, "Alt-key on a Linux terminal: Esc then the key,");
  s.putsAt(28, 19, "or Ctrl-A then the key (Ctrl-A twice: Ctrl-A).");
  const std::string hint = "Select a command or Alt-W to clear screen.";
  s.setColors(set.HF, set.HB);
  s.putsAt((78 - int(hint.size())) / 2 + 1, 22, hint);

  // The frame stays after the command: keep what it shows, close the window behind it.
  platform::CellGrid shown = s.grid;
  ui_.windows.close();
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      s.grid.at(col, row) = shown.at(col, row);
}

} // namespace terminal
