// The directory screen's editing commands: Add and Change with their windows, Kill, Rev. Date,
// Mark, Locate and Next Loc, Exchange, and the Sort window. Each one writes the page it changed
// before it returns.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "core/text.h"
#include "phonedir/directory_screen.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace phonedir {

namespace {

using screen::EditEnd;

using core::trimmed;
using core::upper;

// The leading number of a text (0 when there is none), capped so no answer can overflow.
long leadingNumber(const std::string &s, size_t *used = nullptr) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ')
    ++i;
  long v = 0;
  size_t start = i;
  while (i < s.size() && std::isdigit(uint8_t(s[i]))) {
    if (v < 1000000)
      v = v * 10 + (s[i] - '0');
    ++i;
  }
  if (used)
    *used = i > start ? i : 0;
  return v;
}

// The baud-rate rule of the settings: the eight rates, and 19, 38 and 115 for the fast ones.
long checkedBaud(const std::string &text, long fallback) {
  long v = leadingNumber(text);
  if (v == 19)
    v = 19200;
  else if (v == 38)
    v = 38400;
  else if (v == 115)
    v = 115200;
  for (long ok : {300L, 1200L, 2400L, 4800L, 9600L, 19200L, 38400L, 115200L})
    if (v == ok)
      return v;
  return fallback;
}

struct Protocol {
  char code;
  char key;
  std::string name;
};

// What the transfer-method window offers: the menu's internal protocols, CIS "B", and every
// external entry in use.
std::vector<Protocol> offeredProtocols(const core::Settings &s) {
  std::vector<Protocol> list = {
      {'A', 'T', "Telink"},  {'B', '1', "1k Telink"}, {'D', 'X', "Xmodem"},
      {'E', 'W', "Wxmodem"}, {'F', 'Y', "Ymodem"},    {'G', 'B', "Ymodem Batch"},
      {'I', 'S', "SEAlink"}, {'J', 'C', "CIS \"B\""}, {'K', 'M', "MEGAlink"},
  };
  for (int i = 0; i < core::Settings::kProtocols; ++i)
    if (s.E[size_t(i)].used())
      list.push_back({char('M' + i), s.E[size_t(i)].menuChar, s.E[size_t(i)].name});
  return list;
}

} // namespace

MarkAnswer parseMarkAnswer(const std::string &answer, int maxEntry) {
  MarkAnswer out;
  std::string a = upper(trimmed(answer));
  if (a.empty())
    return out;
  if (std::string("CLEAR").rfind(a, 0) == 0) {
    out.kind = MarkAnswer::Clear;
    return out;
  }
  if (std::string("ALL").rfind(a, 0) == 0) {
    out.kind = MarkAnswer::All;
    return out;
  }
  out.kind = MarkAnswer::List;
  size_t i = 0;
  while (i < a.size()) {
    size_t end = a.find_first_of(" ,;", i);
    std::string token = a.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? a.size() : end + 1;
    size_t used = 0;
    long from = leadingNumber(token, &used);
    if (used == 0)
      continue;
    long to = from;
    if (used < token.size() && token[used] == '-') {
      size_t used2 = 0;
      long second = leadingNumber(token.substr(used + 1), &used2);
      if (used2 != 0)
        to = second;
    }
    if (from > to)
      std::swap(from, to);
    for (long n = std::max(from, 1L); n <= std::min(to, long(maxEntry)); ++n)
      out.numbers.push_back(int(n));
  }
  return out;
}

std::string exchangeName(const std::string &answer, bool *refused) {
  *refused = false;
  std::string name = upper(trimmed(answer));
  size_t dot = name.find('.');
  if (dot != std::string::npos)
    name.resize(dot);
  for (char c : name) {
    uint8_t u = uint8_t(c);
    if (u < '!' || u > 'z' || std::string("'*/:?\\`|").find(c) != std::string::npos) {
      *refused = true;
      return "";
    }
  }
  return name;
}

int DirectoryScreen::askEntryNumber(const std::string &title, const std::string &verb) {
  ui_.windows.open(24, 9, 57, 13, title);
  ui_.screen.printf("\n Enter the # to %s: ", verb.c_str());
  std::string text = std::to_string(entryNumber());
  EditEnd end = ui_.keyboard.editLine(text, 4, true);
  ui_.windows.close();
  if (end == EditEnd::Esc)
    return 0;
  return int(leadingNumber(text));
}

void DirectoryScreen::addEntry() {
  int slot = dir_.addEntry();
  if (slot < 0) {
    drawPage();
    return;
  }
  highlighted = slot + 1;
  editEntry(slot, true);
  dir_.writePage();
  drawPage();
}

void DirectoryScreen::changeEntry() {
  int n = askEntryNumber("Update", "change");
  if (n < 1)
    return;
  EntryRef ref = EntryRef::fromNumber(n);
  if (ref.page >= dir_.pageCount())
    return;
  showPage(ref.page, ref.slot + 1);
  if (!dir_.page[size_t(ref.slot)].inUse())
    return;
  editEntry(ref.slot, false);
  dir_.writePage();
  drawPage();
}

void DirectoryScreen::editEntry(int slot, bool adding) {
  layout = 0;
  drawPage();
  PhoneEntry &e = dir_.page[size_t(slot)];
  const core::Settings &s = core_.settings;
  const int row = 3 + slot;
  std::string name = e.name(), hours = e.text(field::kHours), number = e.number();
  std::string baud = std::to_string(e.baud());
  std::string parity(1, parityLetter(adding ? s.PA : e.parity()));
  std::string data = std::to_string(adding ? s.DA : e.dataBits());
  std::string stop = std::to_string(adding ? s.ST : e.stopBits());
  struct Field {
    int col;
    size_t width;
    std::string *text;
  } fields[] = {{5, 30, &name},   {36, 9, &hours}, {46, 14, &number}, {67, 5, &baud},
                {73, 1, &parity}, {75, 1, &data},  {77, 1, &stop}};
  for (const Field &f : fields) {
    ui_.screen.gotoXY(f.col, row);
    if (ui_.keyboard.editLine(*f.text, f.width, true) == EditEnd::Esc)
      break;
  }
  e.setText(field::kName, name);
  e.setText(field::kHours, hours);
  e.setText(field::kNumber, number);
  e.setBaud(int32_t(checkedBaud(baud, s.BA)));
  std::string letter = upper(parity);
  size_t index = letter.empty() ? std::string::npos : std::string("NEOM").find(letter[0]);
  if (index != std::string::npos)
    e.setByte(field::kParity, uint8_t(index));
  e.setByte(field::kDataBits, data == "7" ? 7 : 8);
  e.setByte(field::kStopBits, stop == "2" ? 2 : 1);
  drawLine(slot);

  int entry = dir_.pageNumber * kEntriesPerPage + slot + 1;
  editMiscFields(e, entry);
  editComments(e);
  chooseProtocol(e);
  if (!adding) {
    ui_.windows.open(28, 10, 53, 13, "Totals");
    ui_.screen.puts(" Clear Totals? ");
    if (ui_.keyboard.askYesNo() == 'Y') {
      e.setCalls(0);
      e.setElapsed(0);
      e.setSent(0);
      e.setReceived(0);
    }
    ui_.windows.close();
  }
  // The call in progress follows its entry's new protocol and password.
  if (e.name() == dialer_.call.name) {
    uint8_t pr = e.protocol();
    dialer_.call.protocol = pr >= 'A' && pr <= 'Z' ? char(pr) : ' ';
    dialer_.call.password = e.text(field::kPassword);
  }
}

void DirectoryScreen::editMiscFields(PhoneEntry &e, int number) {
  char title[32];
  std::snprintf(title, sizeof title, "Misc Fields, #%d", number);
  ui_.windows.open(12, 7, 69, 16, title);
  std::string script = e.text(field::kScript), password = e.text(field::kPassword);
  bool go = ui_.keyboard.promptLine(" Script Name   : ", script, 12, true) != EditEnd::Esc;
  e.setText(field::kScript, trimmed(script));
  if (go) {
    go = ui_.keyboard.promptLine("\n Password      : ", password, 23, true) != EditEnd::Esc;
    e.setText(field::kPassword, password);
  }
  const std::pair<const char *, int> flags[] = {{"\n VT-100 Mode   ", field::kVt100},
                                                {"\n 8th Bit Strip ", field::kStrip},
                                                {"\n Half Duplex   ", field::kHalfDuplex}};
  for (const auto &[prompt, offset] : flags) {
    if (!go)
      break;
    std::string answer;
    go = ui_.keyboard.promptLine(std::string(prompt) + ": [T]rue or [F]alse ", answer, 1, true) !=
         EditEnd::Esc;
    answer = upper(answer);
    if (answer == "T" || answer == "F")
      e.setByte(offset, uint8_t(answer[0]));
  }
  ui_.windows.close();
}

void DirectoryScreen::editComments(PhoneEntry &e) {
  ui_.windows.open(8, 9, 73, 14, "Comments");
  std::string c1 = e.text(field::kComment1), c2 = e.text(field::kComment2);
  if (ui_.keyboard.promptLine("\n No. 1: ", c1, 32, true) != EditEnd::Esc)
    ui_.keyboard.promptLine("\n No. 2: ", c2, 42, true);
  e.setText(field::kComment1, c1);
  e.setText(field::kComment2, c2);
  ui_.windows.close();
}

void DirectoryScreen::chooseProtocol(PhoneEntry &e) {
  std::vector<Protocol> list = offeredProtocols(core_.settings);
  int height = int(list.size()) + 3;
  int top = std::max(1, 12 - height / 2);
  ui_.windows.open(20, top, 61, std::min(24, top + height + 1), "Transfer Method");
  for (const Protocol &pr : list) {
    ui_.screen.puts(pr.code == char(e.protocol()) ? "\n  Current ->" : "\n            ");
    ui_.screen.printf("[%c]  %s", pr.key, pr.name.c_str());
  }
  ui_.screen.puts("\r\n            [\x11\xc4\xd9] No Change ");
  for (;;) {
    platform::KeyCode k = ui_.keyboard.waitKey();
    if (k.isExtended())
      continue;
    if (k.ch() == 13)
      break;
    if (k.ch() == 27) {
      e.setByte(field::kProtocol, kNoProtocol);
      break;
    }
    char c = char(std::toupper(k.ch()));
    auto it = std::find_if(list.begin(), list.end(), [c](const Protocol &p) { return p.key == c; });
    if (it != list.end()) {
      e.setByte(field::kProtocol, uint8_t(it->code));
      break;
    }
  }
  ui_.windows.close();
}

void DirectoryScreen::killEntry() {
  int n = askEntryNumber("Delete", "delete");
  int slot = n - kEntriesPerPage * dir_.pageNumber;
  if (slot < 1 || slot > kEntriesPerPage || !dir_.page[size_t(slot - 1)].inUse())
    return;
  dir_.freeEntry(slot - 1);
  drawPage();
  dir_.writePage();
}

void DirectoryScreen::reviseDate() {
  int n = askEntryNumber("Change Date", "change");
  int slot = n - kEntriesPerPage * dir_.pageNumber;
  if (slot < 1 || slot > kEntriesPerPage || !dir_.page[size_t(slot - 1)].inUse())
    return;
  layout = 1;
  highlighted = slot;
  drawPage();
  PhoneEntry &e = dir_.page[size_t(slot - 1)];
  std::string date = e.text(field::kDate), time = e.text(field::kTime);
  ui_.screen.gotoXY(49, 2 + slot);
  if (ui_.keyboard.editLine(date, 8, true) != EditEnd::Esc) {
    ui_.screen.gotoXY(58, 2 + slot);
    ui_.keyboard.editLine(time, 5, true);
  }
  e.setText(field::kDate, date);
  e.setText(field::kTime, time);
  dir_.writePage();
  drawPage();
}

void DirectoryScreen::markEntries() {
  ui_.windows.open(20, 9, 61, 13, "Mark");
  std::string answer;
  EditEnd end = ui_.keyboard.promptLine("\n Enter #'s, ALL or CLEAR: ", answer, 22, true);
  ui_.windows.close();
  if (end == EditEnd::Esc)
    return;
  MarkAnswer m = parseMarkAnswer(answer, dir_.pageCount() * kEntriesPerPage);
  int shown = dir_.pageNumber;
  if (m.kind == MarkAnswer::Clear)
    dir_.setAllMarks(kUnmarked);
  else if (m.kind == MarkAnswer::All)
    dir_.setAllMarks(kMarked);
  for (int n : m.numbers)
    dir_.toggleMark(n);
  dir_.readPage(shown);
  drawPage();
}

void DirectoryScreen::locate(bool fromStart) {
  int start;
  if (fromStart) {
    ui_.windows.open(5, 9, 76, 14, "Locate Entry");
    std::string text;
    EditEnd end = ui_.keyboard.promptLine("\n Enter Name: ", text, 30, true);
    text = upper(text);
    if (end == EditEnd::Esc || text.empty()) {
      ui_.windows.close();
      return;
    }
    searchText = text;
    start = dir_.pageNumber * kEntriesPerPage + 1;
  } else {
    if (searchText.empty())
      return;
    ui_.windows.open(20, 9, 61, 14);
    ui_.screen.puts("\n Searching ");
    start = lastMatch > 0 ? lastMatch + 1 : dir_.pageNumber * kEntriesPerPage + 1;
  }
  core_.services.present();
  int shown = dir_.pageNumber;
  int total = dir_.pageCount() * kEntriesPerPage;
  const TextField searched[] = {field::kName,   field::kHours,    field::kNumber,
                                field::kScript, field::kComment1, field::kComment2};
  for (int n = start; n <= total; ++n) {
    EntryRef ref = EntryRef::fromNumber(n);
    if (ref.page != dir_.pageNumber || n == start)
      dir_.readPage(ref.page);
    const PhoneEntry &e = dir_.page[size_t(ref.slot)];
    if (!e.inUse())
      continue;
    for (const TextField &f : searched) {
      if (upper(e.text(f)).find(searchText) != std::string::npos) {
        ui_.windows.close();
        lastMatch = n;
        highlighted = ref.slot + 1;
        drawPage();
        return;
      }
    }
  }
  ui_.screen.puts(" Name not found on file.\n");
  waitKey();
  ui_.windows.close();
  dir_.readPage(shown);
  drawPage();
}

void DirectoryScreen::exchange() {
  ui_.windows.open(14, 9, 67, 14, "Exch Phone Directory");
  std::string answer = core_.settings.PD.substr(0, 8);
  EditEnd end = ui_.keyboard.promptLine("\n Enter Directory Name: ", answer, 8, true);
  bool refused = false;
  std::string name = exchangeName(answer, &refused);
  if (end != EditEnd::Esc && refused) {
    ui_.screen.puts("\n Filename must not contain special characters.\n");
    waitKey();
  }
  ui_.windows.close();
  if (end == EditEnd::Esc || refused || name.empty() || name == core_.settings.PD)
    return;
  if (!core_.state.hostMode())
    dialer_.endConnection();
  dir_.close();
  std::string old = core_.settings.PD;
  core_.settings.PD = name;
  if (dir_.open(false)) {
    if (saveSettings_)
      saveSettings_(core::kSettingsFile);
  } else {
    core_.settings.PD = old;
    dir_.open(false);
  }
  dir_.callEntry.reset(); // it named an entry of the other file
  drawTitle();
  dir_.readPage(0);
  highlighted = 1;
  lastMatch = 0;
  drawFrame();
}

void DirectoryScreen::sortCommand() {
  static const char *const kOrders[][2] = {
      {"ASCENDING", "BBS Name"},       {"ASCENDING", "Phone Number"},
      {"ASCENDING", "Date"},           {"DESCENDING", "Baud Rate"},
      {"DESCENDING", "No. of Calls"},  {"DESCENDING", "Elapse Time"},
      {"ASCENDING", "Comment Fields"},
  };
  ui_.windows.open(12, 6, 69, 18, "Phone Directory Sort");
  for (int i = 0; i < 7; ++i)
    ui_.screen.printf("\n %d.  Sort into %s sequence by %s.", i + 1, kOrders[i][0], kOrders[i][1]);
  std::string answer;
  EditEnd end = ui_.keyboard.promptLine("\n\n Which do you want? ", answer, 1, true);
  int choice = answer.size() == 1 ? answer[0] - '0' : 0;
  if (end == EditEnd::Esc || choice < 1 || choice > 7) {
    ui_.windows.close();
    return;
  }
  ui_.screen.puts("\n S O R T I N G ");
  core_.services.present();
  SortResult r = dir_.sort(SortOrder(choice));
  if (r == SortResult::NoMemory) {
    ui_.screen.puts("\n Not enough memory!\a");
    core_.services.beep();
    core_.services.delayMs(3000);
  } else if (r == SortResult::Failed) {
    core_.services.reportCannot("sort " + dir_.path());
    waitKey();
  }
  highlighted = 1;
  dir_.pageNumber = 0;
  ui_.windows.close();
}

} // namespace phonedir
