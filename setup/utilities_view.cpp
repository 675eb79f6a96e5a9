// View and Print: a text file line by line, on the screen with " <<< MORE >>> " pages, or to the
// printer (QKPRN) with optional page breaks. Print sends every line whole, polls Esc between
// lines, reports a missing printer or a failed write, and ends the job so the spooler prints.
#include <string>

#include "core/services.h"
#include "core/settings.h"
#include "platform/key_code.h"
#include "platform/printer.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "setup/utilities.h"

namespace setup {

namespace {

constexpr uint8_t kEsc = 27;
constexpr int kTabStop = 8;

// One file line as View shows it: a backspace erases what came before, a tab becomes blanks to
// the next stop, other control characters show as their glyphs; cut to the screen's width.
std::string viewLine(const std::string &line, size_t columns) {
  std::string out;
  for (char c : line) {
    if (c == '\b') {
      if (!out.empty())
        out.pop_back();
    } else if (c == '\t') {
      do
        out += ' ';
      while (out.size() % kTabStop != 0);
    } else if (c != '\r') {
      out += c;
    }
  }
  if (out.size() > columns)
    out.resize(columns);
  return out;
}

} // namespace

void Utilities::viewFile() {
  p_.windows.open(10, 8, 71, 13, "View File");
  std::string name;
  std::unique_ptr<core::TextReader> reader = askFileName(name);
  p_.windows.close();
  if (!reader)
    return;
  p_.windows.open(1, 1, 80, 24, "View File '" + name + "', [Esc] Exit");
  screen::Screen &s = p_.screen;
  std::string line;
  int untilMore = kViewFirstPage;
  bool stopped = false;
  while (reader->readLine(line, kViewLineMax)) {
    for (char c : viewLine(line, kViewColumns))
      s.putGlyph(uint8_t(c));
    s.puts("\n");
    if (--untilMore == 0) {
      s.puts(" <<< MORE >>> ");
      platform::KeyCode key = p_.keyboard.waitKey();
      s.clearToEol(1, s.whereY());
      if (!key.isExtended() && key.ch() == kEsc) {
        stopped = true;
        break;
      }
      untilMore = kViewPage;
    }
  }
  if (!stopped)
    p_.keyboard.pressAnyKey();
  p_.windows.close();
}

void Utilities::printFile() {
  core::Services &sv = p_.services;
  p_.windows.open(10, 8, 71, 16, "Print File");
  std::string name;
  std::unique_ptr<core::TextReader> reader = askFileName(name);
  if (!reader) {
    p_.windows.close();
    return;
  }
  platform::Printer *printer = p_.printer;
  if (printer == nullptr || !printer->available()) {
    sv.reportError("No printer: QKPRN names none");
    p_.keyboard.pressAnyKey();
    p_.windows.close();
    return;
  }
  p_.screen.puts("\n Make printer ready.\n");
  p_.keyboard.pressAnyKey();

  bool ok = true;
  auto put = [&](const std::string &text) {
    if (ok && !printer->write(reinterpret_cast<const uint8_t *>(text.data()), text.size()))
      ok = false;
  };
  // LP of 0 or less means one endless page.
  int perPage = core::isTrue(p_.settings.PG) && p_.settings.LP > 0 ? p_.settings.LP : 0;
  put("\r\n\r\n\r\n");
  std::string line;
  int onPage = 0;
  // The page break comes before the next line, so a file that fills its last page exactly does
  // not end with an empty one.
  while (ok && reader->readLine(line, std::string::npos)) {
    if (p_.keyboard.hit()) {
      platform::KeyCode key = p_.keyboard.readKey();
      if (!key.isExtended() && key.ch() == kEsc)
        break;
    }
    if (perPage > 0 && onPage == perPage) {
      put("\f\r\n\r\n\r\n");
      onPage = 0;
    }
    put(line + "\r\n");
    ++onPage;
  }
  put("\f\r\n");
  printer->flush();
  if (!ok) {
    sv.reportError("The printer took no more");
    p_.keyboard.pressAnyKey();
  }
  p_.windows.close();
}

} // namespace setup
