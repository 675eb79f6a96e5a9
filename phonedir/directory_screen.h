// The phone directory screen: one page of sixteen entries in one of six column layouts, and
// the keys that browse, edit, mark, search, exchange and dial them. Row and column numbers are
// those of the full-screen window's interior (1-based), where the entry lines are rows 3-18.
#pragma once

#include <functional>
#include <string>

#include "phonedir/dialer.h"
#include "platform/key_code.h"

namespace phonedir {

class DirectoryScreen {
public:
  static constexpr int kLayouts = 6;

  DirectoryScreen(const core::Context &core, const screen::UiContext &ui, serial::SerialPort &port,
                  serial::Modem &modem, Dialer &dialer,
                  std::function<int(const std::string &)> saveSettings);

  // The terminal's capture command (Alt-C works inside the screen).
  std::function<void()> captureCommand;

  // Shows the directory until Esc, a connection, or a terminal command key. Returns the key the
  // terminal must run next (the command key, or Alt-G to redial after BUSY when AR is TRUE), or
  // an empty code.
  platform::KeyCode run();
  // Whether the last run() ended with a connection (the call's script, if any, is then due).
  bool connected() const { return connected_; }
  // Alt-O: the sort window; the Program opens the directory (run) afterwards.
  void sortCommand();

  // Screen state; it survives between runs as the original kept it.
  int layout = 0;
  int highlighted = 1; // 1-16 on the page shown
  std::string searchText;
  int lastMatch = 0; // entry number of the last Locate match, 0 for none

  // The entry number highlighted (circular dialing's first pass starts there).
  int highlightedEntry() const { return dir_.pageNumber * kEntriesPerPage + highlighted; }

  // One entry's line as shown (without the highlight), for the page buffer's slot 0-15.
  std::string entryLine(int slot) const;
  void drawFirstStartHint();
  // The column header of a layout, drawn from column 36.
  static const char *layoutHeader(int layout);

private:
  core::Context core_;
  screen::UiContext ui_;
  serial::SerialPort &port_;
  serial::Modem &modem_;
  Dialer &dialer_;
  PhoneDirectory &dir_;
  std::function<int(const std::string &)> saveSettings_;
  bool connected_ = false;

  enum class Step { Stay, Close };
  struct Outcome {
    Step step = Step::Stay;
    platform::KeyCode key;
  };

  bool open();
  void drawTitle();
  void drawFrame();
  void drawPage();
  void drawLine(int slot);
  void writeRow(int row, const std::string &text, bool marked = false);
  void showPage(int page, int slot);
  int entryNumber() const { return dir_.pageNumber * kEntriesPerPage + highlighted; }
  int lastPage();

  Outcome handleKey(const platform::KeyCode &key);
  Outcome dial(int slot, const std::string &prefixes, const std::string &suffixes);
  Outcome afterCall(CallResult r);
  Outcome autoDial(const platform::KeyCode &first);
  Outcome manualDial();
  void addEntry();
  void changeEntry();
  void editEntry(int slot, bool adding);
  void editMiscFields(PhoneEntry &e, int number);
  void editComments(PhoneEntry &e);
  void chooseProtocol(PhoneEntry &e);
  void killEntry();
  void reviseDate();
  void markEntries();
  void locate(bool fromStart);
  void exchange();
  int askEntryNumber(const std::string &title, const std::string &verb);
  void showIndicatorTexts();
  void waitKey();
  std::string protocolCode(uint8_t letter) const;
};

// The rules of the Mark window's answer: "C..." clears, "A..." marks all, anything else is a
// list of numbers and ranges, each toggled. Returns the entry numbers to toggle (none for
// CLEAR and ALL, which set *all to 20h or 10h); numbers past maxEntry are dropped.
struct MarkAnswer {
  enum Kind { None, Clear, All, List } kind = None;
  std::vector<int> numbers;
};
MarkAnswer parseMarkAnswer(const std::string &answer, int maxEntry);

// The Exchange window's name rule: trimmed, upper-cased, cut at the first "."; empty when the
// name holds a character a DOS file name cannot (apostrophe, *, /, :, ?, \, `, |, below "!" or
// above "z"), with *refused set.
std::string exchangeName(const std::string &answer, bool *refused);

} // namespace phonedir
