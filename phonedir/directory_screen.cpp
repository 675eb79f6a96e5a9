// The directory screen's frame, page and layouts, and its key loop. Each key's command runs to
// completion and the loop goes on; a connection, Esc or a terminal command key ends it. The
// page buffer is the directory file's; every change is written before the next key.
#include "phonedir/directory_screen.h"

#include <algorithm>
#include <cstdio>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/modem.h"
#include "serial/serial_port.h"

namespace phonedir {

namespace {

namespace sc = platform::scan;

using core::format;

constexpr int kWidth = 78; // the window's interior
constexpr int kFirstRow = 3;

const char *const kHeaders[DirectoryScreen::kLayouts] = {
    "  Hours    Phone Number  Date  Baud  P D S", "  No. Elapse   Date   Time  Pr  U/L   D/L ",
    "  No. Elapse    Script      Pr  U/L   D/L ", "      Password          VT100 Strip  HDX  ",
    "  Hours              Comment 1            ", "                Comment 2                 ",
};

constexpr const char *kHelp[] = {
    " Entry Number      [A]dd       [G] Mark       [Home] 1st Page     [PgUp] Back",
    "  [M]anual Dial     [C]hange    [L]oc 1st      [End] Last Page     [PgDn] Frwd",
    "  [E]xch Ph Dir     [K]ill      [N]ext Loc     [T]oggle Screen     [R]ev. Date",
};

constexpr int kFirstHintSlot = 5;
constexpr const char *kFirstStartHint[] = {
    "The phone directory is empty: A adds a board, M dials a number once.",
    "On the built-in modem (the default line) a number is host or host:port,",
    "for instance bbs.example.org or 127.0.0.1:2323; Enter dials the entry.",
    "Esc leaves the directory. Online, Alt-H shows every key and Alt-X exits;",
    "where Alt does not work, press Ctrl-A and then the key.",
};

// The menu keys of the internal protocols A to L, as the protocol menu shows them.
constexpr char kMenuKeys[] = "T1KXWYBZSCMG";

std::string flagWord(uint8_t flag) {
  return flag == 'T' ? "TRUE" : (flag == 'F' ? "FALSE" : "");
}

bool isPlainKey(const platform::KeyCode &k, char c) {
  if (k.isExtended())
    return false;
  uint8_t ch = k.ch();
  return ch == uint8_t(c) || (c >= 'A' && c <= 'Z' && ch == uint8_t(c + 32));
}

} // namespace

DirectoryScreen::DirectoryScreen(const core::Context &core, const screen::UiContext &ui,
                                 serial::SerialPort &port, serial::Modem &modem, Dialer &dialer,
                                 std::function<int(const std::string &)> saveSettings)
    : core_(core), ui_(ui), port_(port), modem_(modem), dialer_(dialer), dir_(dialer.directory), saveSettings_(std::move(saveSettings)) {}

const char *DirectoryScreen::layoutHeader(int layout) {
  return kHeaders[std::clamp(layout, 0, kLayouts - 1)];
}

std::string DirectoryScreen::protocolCode(uint8_t letter) const {
  if (letter >= 'A' && letter <= 'L')
    return std::string(1, kMenuKeys[letter - 'A']);
  if (letter >= 'M' && letter <= 'V') {
    const core::ExternalProtocol &x = core_.settings.E[size_t(letter - 'M')];
    return x.used() ? x.batCode : "";
  }
  return "";
}

std::string DirectoryScreen::entryLine(int slot) const {
  const PhoneEntry &e = dir_.page[size_t(slot)];
  int number = dir_.pageNumber * kEntriesPerPage + slot + 1;
  if (!e.inUse())
    return format("%3d", number);
  std::string line = format("%3d%c%-30s ", number, char(e.mark()), e.name().c_str());
  auto callsAndElapsed = [&] {
    if (e.calls() == 0)
      return std::string(13, ' ');
    return format("%5d%4ld:%02ld ", int(e.calls()), long(e.elapsed() / 60), long(e.elapsed() % 60));
  };
  auto protocolAndTotals = [&] {
    std::string s = format("%-4s", protocolCode(e.protocol()).substr(0, 3).c_str());
    if (e.sent() != 0 || e.received() != 0)
      s += format("%5ld%6ld", long(e.sent() / 1024), long(e.received() / 1024));
    return s;
  };
  switch (layout) {
  case 0:
    line += format("%-10s%-15s%-5s %-5ld %c %d %d", e.text(field::kHours).c_str(),
                   e.number().c_str(), e.text(field::kDate).substr(0, 5).c_str(), long(e.baud()),
                   parityLetter(e.parity()), int(e.dataBits()), int(e.stopBits()));
    break;
  case 1:
    line += callsAndElapsed() +
            format("%-9s%-6s", e.text(field::kDate).c_str(), e.text(field::kTime).c_str()) +
            protocolAndTotals();
    break;
  case 2:
    line +=
        callsAndElapsed() + format("%-15s", e.text(field::kScript).c_str()) + protocolAndTotals();
    break;
  case 3: {
    line += format("%-24s", e.text(field::kPassword).c_str());
    // Under the header's VT100, Strip and HDX.
    const int cols[] = {60, 66, 72};
    const int offsets[] = {field::kVt100, field::kStrip, field::kHalfDuplex};
    for (int i = 0; i < 3; ++i) {
      std::string word = flagWord(e.bytes[size_t(offsets[i])]);
      if (word.empty())
        continue;
      line.resize(size_t(cols[i] - 1), ' ');
      line += word;
    }
    break;
  }
  case 4:
    line += format("%-10s%-32s", e.text(field::kHours).c_str(), e.text(field::kComment1).c_str());
    break;
  default:
    line += format("%-42s", e.text(field::kComment2).c_str());
    break;
  }
  return line.substr(0, kWidth);
}

// A whole interior row, written with the screen as text window: a row that fills the interior
// would otherwise wrap past its right edge, and on the bottom row scroll the window.
void DirectoryScreen::writeRow(int row, const std::string &text, bool marked) {
  screen::Screen &s = ui_.screen;
  screen::TextWindow w = s.window();
  s.setWindow(1, 1, 80, 25);
  s.gotoXY(w.left, w.top + row - 1);
  if (marked) {
    s.putsMarked(text.substr(0, size_t(kWidth)));
  } else {
    std::string line = text.substr(0, size_t(kWidth));
    line.resize(kWidth, ' ');
    for (char c : line)
      s.putGlyph(uint8_t(c)); // the mark byte is a glyph, not a control character
  }
  s.setWindow(w.left, w.top, w.right, w.bottom);
  s.gotoXY(1, row);
}

void DirectoryScreen::drawLine(int slot) {
  bool hi = slot + 1 == highlighted;
  if (hi)
    ui_.screen.setColors(core_.settings.DU, core_.settings.DV);
  writeRow(kFirstRow + slot, entryLine(slot));
  if (hi)
    ui_.screen.setColors(core_.settings.WF, core_.settings.WB);
}

void DirectoryScreen::drawPage() {
  ui_.screen.putsAt(36, 1, layoutHeader(layout));
  ui_.screen.clearToEol(36 + 42, 1);
  for (int slot = 0; slot < kEntriesPerPage; ++slot)
    drawLine(slot);
  drawFirstStartHint();
}

// A directory with no entry at all is a new user's: its free lines say how to call a board.
// The next drawing of the page (an entry added) covers them.
void DirectoryScreen::drawFirstStartHint() {
  if (dir_.pageNumber != 0 || dir_.pageCount() > 1)
    return;
  for (const PhoneEntry &e : dir_.page)
    if (e.inUse())
      return;
  for (size_t i = 0; i < std::size(kFirstStartHint); ++i) {
    const int slot = kFirstHintSlot + int(i);
    std::string line = entryLine(slot);
    line.resize(6, ' ');
    writeRow(kFirstRow + slot, line + kFirstStartHint[i]);
  }
}

void DirectoryScreen::drawFrame() {
  screen::Screen &s = ui_.screen;
  s.clearWindow();
  s.putsAt(1, 1, "  #        BBS Description");
  writeRow(2, std::string(kWidth, '\304'));
  writeRow(19, std::string(kWidth, '\315'));
  for (int i = 0; i < 3; ++i)
    writeRow(20 + i, kHelp[i], true);
  s.setColors(core_.settings.WF, core_.settings.WB);
  drawPage();
}

void DirectoryScreen::showPage(int page, int slot) {
  dir_.readPage(std::max(page, 0));
  highlighted = std::clamp(slot, 1, kEntriesPerPage);
  drawPage();
}

int DirectoryScreen::lastPage() {
  return std::max(dir_.pageCount() - 1, 0);
}

void DirectoryScreen::waitKey() {
  ui_.keyboard.pressAnyKey();
}

void DirectoryScreen::drawTitle() {
  // The directory's name goes into the title, in the title's colours.
  screen::Screen &s = ui_.screen;
  screen::TextWindow w = s.window();
  int fg = s.foreground(), bg = s.background();
  s.setWindow(1, 1, 80, 25);
  s.setColors(core_.settings.WU, core_.settings.WV);
  s.putsAt(48, 1, format("%-8.8s", core_.settings.PD.c_str()));
  s.setWindow(w.left, w.top, w.right, w.bottom);
  s.setColors(fg, bg);
  s.gotoXY(1, 1);
}

bool DirectoryScreen::open() {
  if (!dialer_.call.active && !port_.carrierPresent() && !core_.settings.SY.empty())
    modem_.sendCommand(core_.settings.SY);
  if (!ui_.windows.open(1, 1, 80, 24, "[Esc] Exit.  Phone Dir:          "))
    return false;
  drawTitle();
  if (!dir_.open(true)) {
    ui_.windows.close();
    return false;
  }
  int page = std::min(dir_.pageNumber, lastPage());
  dir_.readPage(page);
  drawFrame();
  return true;
}

platform::KeyCode DirectoryScreen::run() {
  connected_ = false;
  if (!open())
    return {};
  Outcome out;
  while (out.step == Step::Stay) {
    core_.services.present();
    platform::KeyCode k = ui_.keyboard.waitKey();
    out = handleKey(k);
  }
  dir_.close();
  ui_.windows.close();
  // Without a script the user sees whom he reached and confirms; with one, the script runs.
  if (connected_)
    dialer_.connectBanner(dialer_.call.script.empty());
  return out.key;
}

DirectoryScreen::Outcome DirectoryScreen::handleKey(const platform::KeyCode &k) {
  Outcome stay;
  if (k.empty())
    return stay;
  if (k.isExtended()) {
    int pages = dir_.pageCount();
    switch (k.scan()) {
    case sc::kRight:
      layout = (layout + 1) % kLayouts;
      drawPage();
      return stay;
    case sc::kLeft:
      layout = (layout + kLayouts - 1) % kLayouts;
      drawPage();
      return stay;
    case sc::kUp:
      if (highlighted > 1)
        highlighted--, drawPage();
      else if (dir_.pageNumber > 0)
        showPage(dir_.pageNumber - 1, kEntriesPerPage);
      return stay;
    case sc::kDown:
      if (highlighted < kEntriesPerPage)
        highlighted++, drawPage();
      else if (dir_.pageNumber + 1 < pages)
        showPage(dir_.pageNumber + 1, 1);
      return stay;
    case sc::kPgUp:
      if (dir_.pageNumber > 0)
        showPage(dir_.pageNumber - 1, highlighted);
      return stay;
    case sc::kPgDn:
      if (dir_.pageNumber + 1 < pages)
        showPage(dir_.pageNumber + 1, highlighted);
      return stay;
    case sc::kHome:
      showPage(0, 1);
      return stay;
    case sc::kEnd:
      showPage(lastPage(), highlighted);
      return stay;
    case sc::kAltC:
      if (captureCommand)
        captureCommand();
      return stay;
    default:
      return {Step::Close, k}; // the terminal's command
    }
  }
  uint8_t c = k.ch();
  if (c == 27)
    return {Step::Close, {}};
  if (c == 13)
    return dial(highlighted - 1, "", "");
  if (c == ' ') {
    dir_.toggleMark(entryNumber());
    drawPage();
    return stay;
  }
  if ((c >= '1' && c <= '9') || c == '-' || c == '+' || c == '*' || c == '!')
    return autoDial(k);
  if (isPlainKey(k, 'A'))
    addEntry();
  else if (isPlainKey(k, 'C'))
    changeEntry();
  else if (isPlainKey(k, 'E'))
    exchange();
  else if (isPlainKey(k, 'G'))
    markEntries();
  else if (isPlainKey(k, 'K'))
    killEntry();
  else if (isPlainKey(k, 'L'))
    locate(true);
  else if (isPlainKey(k, 'M'))
    return manualDial();
  else if (isPlainKey(k, 'N'))
    locate(false);
  else if (isPlainKey(k, 'R'))
    reviseDate();
  else if (isPlainKey(k, 'S')) {
    port_.sendByte('A');
    port_.sendByte(13);
  } else if (isPlainKey(k, 'T')) {
    layout = (layout + 1) % kLayouts;
    drawPage();
  }
  return stay;
}

DirectoryScreen::Outcome DirectoryScreen::dial(int slot, const std::string &prefixes,
                                               const std::string &suffixes) {
  if (slot < 0 || slot >= kEntriesPerPage || !dir_.page[size_t(slot)].inUse())
    return {};
  CallResult r = dialer_.dialEntry(slot, prefixes, suffixes);
  return afterCall(r);
}

DirectoryScreen::Outcome DirectoryScreen::afterCall(CallResult r) {
  if (r == CallResult::Connected) {
    connected_ = true;
    return {Step::Close, {}};
  }
  if (r == CallResult::Busy && core::isTrue(core_.settings.AR))
    return {Step::Close, platform::KeyCode::extended(sc::kAltG)};
  dir_.readPage(dir_.pageNumber);
  drawPage();
  return {};
}

void DirectoryScreen::showIndicatorTexts() {
  const core::Settings &s = core_.settings;
  ui_.screen.printf("\n Prefixes & Suffixes:\n   -  .... %s\n   +  .... %s\n   *  .... %s\n   !  "
                   ".... %s",
                   s.PF.c_str(), s.Pplus.c_str(), s.Pstar.c_str(), s.Pbang.c_str());
}

DirectoryScreen::Outcome DirectoryScreen::autoDial(const platform::KeyCode &first) {
  ui_.windows.open(20, 7, 61, 17, "Auto Dial");
  showIndicatorTexts();
  ui_.screen.puts("\n\n Entry Number: ");
  // The key that opened the window is the field's first character.
  ui_.keyboard.push(first);
  std::string text;
  screen::EditEnd end = ui_.keyboard.editLine(text, 7, true);
  SplitNumber split = splitIndicators(text);
  int number = 0;
  bool digits = !split.body.empty() && split.body.size() <= 5 &&
                split.body.find_first_not_of("0123456789") == std::string::npos;
  if (digits)
    number = std::stoi(split.body);
  if (end == screen::EditEnd::Esc || number < 1) {
    ui_.windows.close();
    return {};
  }
  EntryRef ref = EntryRef::fromNumber(number);
  bool inUse = ref.page < dir_.pageCount();
  if (inUse) {
    dir_.readPage(ref.page);
    inUse = dir_.page[size_t(ref.slot)].inUse();
  }
  if (!inUse) {
    ui_.screen.puts("\n Number not in use.\n");
    waitKey();
    ui_.windows.close();
    dir_.readPage(dir_.pageNumber);
    return {};
  }
  ui_.windows.close();
  highlighted = ref.slot + 1;
  drawPage();
  return dial(ref.slot, split.prefixes, split.suffixes);
}

DirectoryScreen::Outcome DirectoryScreen::manualDial() {
  ui_.windows.open(10, 7, 71, 17, "Manual Dial");
  showIndicatorTexts();
  ui_.screen.puts("\n\n Enter Phone Number: ");
  std::string number;
  screen::EditEnd end = ui_.keyboard.editLine(number, 40, true);
  ui_.windows.close();
  if (end == screen::EditEnd::Esc || number.empty())
    return {};
  return afterCall(dialer_.dialManual(number));
}

} // namespace phonedir
