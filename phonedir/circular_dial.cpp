// Circular dialing: passes over the whole directory calling every marked entry in turn until one
// connects. A table row per marked entry (at most 200, in the order met) keeps its first-dialed
// time and dial count, and can be cancelled for the rest of the run (C, ERROR, VOICE).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "phonedir/dialer.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "serial/modem.h"
#include "serial/serial_port.h"

namespace phonedir {

namespace {

constexpr int kMaxRows = 200;
constexpr int kValueCol = 23;

struct Row {
  int entry = 0;
  std::string firstDialed;
  uint16_t count = 0;
  bool cancelled = false;
};

enum class Outcome { Next, Connected, Stop };

bool isEsc(const platform::KeyCode &k) {
  return k.ch() == 27 && !k.isExtended();
}

char upperKey(const platform::KeyCode &k) {
  uint8_t c = k.isExtended() ? 0 : k.ch();
  return char(c >= 'a' && c <= 'z' ? c - 32 : c);
}

// One marked entry's calls, with the window and the keys of the run.
class EntryCall {
public:
  EntryCall(Dialer &dialer, const core::Context &core, const screen::UiContext &ui,
            serial::SerialPort &port, serial::Modem &modem)
      : d_(dialer), core_(core), ui_(ui), port_(port), modem_(modem) {}

  Outcome run(int slot, Row &row) {
    const PhoneEntry &e = d_.directory.page[size_t(slot)];
    d_.call.name = e.name();
    d_.call.script = e.text(field::kScript);
    d_.call.password = e.text(field::kPassword);
    d_.call.protocol = e.protocol() >= 'A' && e.protocol() <= 'Z' ? char(e.protocol()) : ' ';
    std::string last = e.text(field::kDate) + " " + e.text(field::kTime);
    if (last[0] == ' ')
      last.erase(0, 1);
    d_.call.lastConnect = last;
    d_.directory.callEntry = EntryRef{d_.directory.pageNumber, slot};
    d_.buildDialCommand(e.number());
    d_.applyEntryLine(slot);

    bool repeat = false;
    for (;;) {
      std::string now = core_.services.timeString();
      if (row.firstDialed.empty())
        row.firstDialed = now;
      ++row.count;
      const core::LineSettings &line = core_.state.line;
      ui_.screen.clearWindow();
      ui_.screen.gotoXY(1, 1);
      ui_.screen.printf("\n  Destination ....... %s\n  Last Called At .... %s\n  Dialing String "
                       ".... %s\n  Parameters ........ %ld %c %d %d\n  First Dialed At ... "
                       "%s\n  Now Dialing At .... %s\n  Dial Count ........ %d\n  Dial Status "
                       "....... Dialing\n\n",
                       d_.call.name.c_str(), d_.call.lastConnect.c_str(),
                       d_.call.dialCommand.c_str(), line.speed, parityLetter(line.parity),
                       line.dataBits, line.stopBits, row.firstDialed.c_str(), now.c_str(),
                       int(row.count));
      ui_.screen.puts("  [N]ext, [C]ancel, [R]epeat, [Esc] Exit");
      if (repeat)
        show(1, 13, "  Repeat, if BUSY, is selected.");
      port_.purgeInput();
      core_.services.present();
      d_.sendDialCommand();
      show(kValueCol, 9, "Waiting for CONNECT.");

      Outcome out = Outcome::Next;
      switch (waitForResult(row, repeat, out)) {
      case Wait::Decided:
        return out;
      case Wait::Again:
        continue;
      case Wait::TimedOut:
        return Outcome::Next;
      }
    }
  }

private:
  enum class Wait { Decided, Again, TimedOut };
  Dialer &d_;
  core::Context core_;
  screen::UiContext ui_;
  serial::SerialPort &port_;
  serial::Modem &modem_;

  void show(int col, int row, const std::string &text) {
    ui_.screen.clearToEol(col, row);
    ui_.screen.putsAt(col, row, text);
  }

  void disconnect() {
    show(kValueCol, 9, "Disconnecting.");
    port_.sendByte('A');
    port_.sendByte(13);
    core_.services.delayMs(1000);
    port_.purgeInput();
  }

  Wait waitForResult(Row &row, bool &repeat, Outcome &out) {
    int left = std::max<int>(core_.settings.CT, 40);
    int64_t secondEnds = core_.services.clock().nowMs() + 1000;
    while (left > 0) {
      char text[16];
      std::snprintf(text, sizeof text, "%d. ", left);
      show(44, 9, text);
      core_.services.waitFor(secondEnds, [&] { return ui_.keyboard.hit() || port_.rxCount() > 0; });
      if (ui_.keyboard.hit()) {
        platform::KeyCode k = ui_.keyboard.readKey();
        if (upperKey(k) == 'R') {
          repeat = true;
          show(1, 13, "  Repeat, if BUSY, is selected.");
        } else {
          disconnect();
          if (isEsc(k))
            out = Outcome::Stop;
          else if (upperKey(k) == 'C')
            row.cancelled = true;
          return Wait::Decided;
        }
      }
      if (port_.rxCount() > 0) {
        ui_.screen.clearToEol(kValueCol, 10);
        int code = modem_.waitResult(kValueCol, 10);
        if (code == 1 || code == 5 || code == 9 || code == 10 || (code >= 13 && code <= 18)) {
          out = Outcome::Connected;
          return Wait::Decided;
        }
        if (code == 3 || code == 7 || code == 8) {
          if (!repeat && !offerRepeat(repeat, out))
            return Wait::Decided;
          show(1, 13, "  Repeating on BUSY.");
          core_.services.delayMs(1000);
          return Wait::Again;
        }
        if (code == 4 || code == 12) {
          row.cancelled = true;
          return Wait::Decided;
        }
        if (code == 6) {
          out = Outcome::Stop;
          return Wait::Decided;
        }
      }
      if (core_.services.clock().nowMs() >= secondEnds) {
        secondEnds += 1000;
        --left;
      }
    }
    return Wait::TimedOut;
  }

  // Five seconds to ask for a repeat after BUSY, NO CARRIER or NO ANSWER. True: dial again.
  bool offerRepeat(bool &repeat, Outcome &out) {
    show(1, 13, "  [N]ext, [R]epeat, [Esc] Exit");
    int64_t until = core_.services.clock().nowMs() + 5000;
    for (;;) {
      if (!core_.services.waitFor(until, [&] { return ui_.keyboard.hit(); }))
        return false;
      platform::KeyCode k = ui_.keyboard.readKey();
      if (isEsc(k)) {
        out = Outcome::Stop;
        return false;
      }
      if (upperKey(k) == 'N')
        return false;
      if (upperKey(k) == 'R') {
        repeat = true;
        return true;
      }
    }
  }
};

bool anyMarked(PhoneDirectory &dir) {
  int pages = dir.pageCount();
  for (int p = 0; p < pages; ++p) {
    dir.readPage(p);
    for (const PhoneEntry &e : dir.page)
      if (e.inUse() && e.marked())
        return true;
  }
  return false;
}

} // namespace

CircularResult Dialer::circularDial(int startEntry) {
  bool wasOpen = directory.isOpen();
  int shownPage = directory.pageNumber;
  if (!wasOpen && !directory.open(false)) {
    core_.services.reportAccess(directory.path());
    core_.services.alarm(1);
    return CircularResult::NotConnected;
  }
  auto restore = [&] {
    if (wasOpen)
      directory.readPage(shownPage);
    else
      directory.close();
  };
  if (!anyMarked(directory)) {
    restore();
    return CircularResult::NothingMarked;
  }
  if (!lineFreeForDial()) {
    restore();
    return CircularResult::NotConnected;
  }
  // Closing the call out unmarks its entry, which may have been the only one marked.
  endConnection();
  if (!anyMarked(directory)) {
    restore();
    return CircularResult::NothingMarked;
  }
  if (!core_.settings.SN.empty())
    modem_.sendCommand(core_.settings.SN);

  std::vector<Row> rows;
  rows.reserve(kMaxRows + 1);
  bool shown = ui_.windows.open(12, 5, 69, 20, "Circular Dialing");
  auto closeWindow = [&] {
    if (shown)
      ui_.windows.close();
    shown = false;
  };
  EntryCall caller(*this, core_, ui_, port_, modem_);
  for (bool firstPass = true;; firstPass = false) {
    int called = 0, rowsUsed = 0;
    int pages = directory.pageCount();
    for (int pg = 0; pg <= pages; ++pg) {
      for (int slot = 0; slot < kEntriesPerPage; ++slot) {
        int number = pg * kEntriesPerPage + slot + 1;
        if (firstPass && number < startEntry)
          continue;
        directory.readPage(pg);
        const PhoneEntry &e = directory.page[size_t(slot)];
        if (!e.inUse() || !e.marked() || rowsUsed >= kMaxRows)
          continue;
        ++rowsUsed;
        auto it =
            std::find_if(rows.begin(), rows.end(), [&](const Row &r) { return r.entry == number; });
        if (it == rows.end()) {
          if (int(rows.size()) >= kMaxRows)
            continue;
          Row row;
          row.entry = number;
          rows.push_back(row);
          it = rows.end() - 1;
        }
        if (it->cancelled)
          continue;
        ++called;
        Outcome out = caller.run(slot, *it);
        if ((it->cancelled || out == Outcome::Connected) && !directory.readOnly()) {
          directory.readPage(pg);
          directory.page[size_t(slot)].setMark(kUnmarked);
          directory.writePage(pg);
        }
        if (out == Outcome::Connected) {
          connectedNow();
          closeWindow();
          connectBanner(call.script.empty());
          directory.close();
          return CircularResult::Connected;
        }
        if (out == Outcome::Stop) {
          closeWindow();
          restore();
          return CircularResult::NotConnected;
        }
      }
    }
    if (called == 0) {
      ui_.keyboard.pressAnyKey();
      closeWindow();
      restore();
      return CircularResult::NotConnected;
    }
  }
}

} // namespace phonedir
