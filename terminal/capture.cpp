// The capture commands: the dialogs and windows around the capture buffer, and when it spills.
#include "terminal/capture.h"

#include <algorithm>
#include <cctype>

#include "core/services.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/dos_fs.h"
#include "platform/key_code.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "terminal/terminal.h"

namespace terminal {

namespace {

// Feeds the characters the terminal shows into one CaptureBuffer, and turns keys, script words and
// shutdown into starting, suspending, viewing, saving or dropping that text. keep() passes
// characters on while capture is on, and when the buffer reports too many full blocks, spill()
// moves the oldest to disk. Saving runs from exitDialog() or scriptCommand() through save(), and
// finish() drops the text only after a save succeeded or the user declined one. begin() belongs
// before any other use, because it replaces the buffer and settles what becomes of an old spill
// file.
constexpr size_t kSaveNameMax = 40;
constexpr size_t kSearchMax = 60;
constexpr int kSlowDiskWaitMs = 2000;
// Text rows on one review page. The key help takes the row below them, so the window needs 23
// usable rows.
constexpr int kReviewRows = 22;
constexpr const char *kScreenDumpName = "$$SCREEN";

// Adds a backslash only when dir does not end in a separator: "C:\QK" and "A.TXT" give
// "C:\QK\A.TXT", and "C:\" gets no second one. An empty dir leaves the bare name.
std::string joinPath(const std::string &dir, const std::string &name) {
  if (dir.empty())
    return name;
  const char last = dir.back();
  return last == '\\' || last == '/' ? dir + name : dir + "\\" + name;
}

using core::upper;

using core::trimmed;

} // namespace

Capture::Capture(const CaptureParts &parts) : p_(parts) {}

// Builds the buffer on first use, so a method that has called buf() may go on with buffer_
// directly. The limit is set again on each call, which lets a changed CL reach a capture already
// running.
CaptureBuffer &Capture::buf() {
  if (!buffer_)
    buffer_ = std::make_unique<CaptureBuffer>(p_.services.fs(), p_.services.homeDirectory,
                                              p_.settings.CL);
  buffer_->setLimit(p_.settings.CL);
  return *buffer_;
}

void Capture::begin(bool restarted, int restartState, long blocksCaptured) {
  // The old buffer goes first, so that buf() builds a new one from the home directory as it is
  // now.
  buffer_.reset();
  CaptureBuffer &b = buf();
  // Any other restart state counts as a fresh start, and the leftover spill file is set aside.
  if (restarted && (restartState == 1 || restartState == 2))
    b.resume(restartState == 2 ? CaptureState::Suspended : CaptureState::On, blocksCaptured);
  else
    b.setAsideLeftover();
  updateStatus();
}

void Capture::bindKeys(Terminal &terminal) {
  namespace scan = platform::scan;
  // The handlers hold this object's address, so it must outlive the key bindings.
  terminal.bind(scan::kAltC, [this] { command(); return platform::KeyCode{}; });
  terminal.bind(scan::kAlt1 + 3, [this] { toggleSuspend(); return platform::KeyCode{}; });
  terminal.bind(scan::kAlt1 + 7, [this] { review(); return platform::KeyCode{}; });
  terminal.bind(scan::kAlt1 + 1, [this] { screenDump(); return platform::KeyCode{}; });
}

// Does not go through buf(): asking for the state must not create a buffer, and having none means
// off.
int Capture::stateCode() const {
  if (!buffer_)
    return 0;
  switch (buffer_->state()) {
  case CaptureState::On:
    return 1;
  case CaptureState::Suspended:
    return 2;
  default:
    return 0;
  }
}

void Capture::updateStatus() {
  screen::StatusState &st = p_.status.state;
  int code = stateCode();
  int count = buffer_ ? int(buffer_->blocksCaptured()) : 0;
  // Called after each kept character, so a redraw is requested only when the state or the block
  // count differs from what the status line holds.
  if (st.captureState != code || st.captureCount != count) {
    st.captureState = code;
    st.captureCount = count;
    p_.status.markRedraw();
  }
}

// ------------------------------------------------------------------------------- keeping

void Capture::keep(uint8_t c) {
  if (!buffer_ || !buffer_->capturing())
    return;
  bool over = buffer_->keep(c);
  // With a limit of 64, the 65th full block makes keep() return true; 32 blocks are spilled and 33
  // full ones stay in memory.
  if (over)
    spill(buffer_->spillBatch(), false);
  updateStatus();
}

void Capture::spillAll() {
  // A suspended capture is spilled too, since its text still waits to be saved.
  if (!buffer_ || buffer_->state() == CaptureState::Off)
    return;
  spill(buffer_->blocksInMemory(), true);
}

// Writes through CaptureBuffer::spill() and handles its failure. On a slow disk the remote gets
// the XF byte and a two-second wait first, so that characters already on their way can arrive
// before the write starts.
void Capture::spill(size_t n, bool withTail) {
  const bool slow = upper(p_.settings.DM) == "SLOW";
  if (slow) {
    // The remote is held while the disk is written.
    p_.port.sendByte(uint8_t(p_.settings.XF));
    p_.services.delayMs(kSlowDiskWaitMs);
  }
  std::string failure = buf().spill(n, withTail);
  // Sent whether or not the write worked, and before the error message waits for a key, so the
  // remote is not held until someone answers.
  if (slow)
    p_.port.sendByte(uint8_t(p_.settings.XO));
  if (failure.empty())
    return;
  // Reported once: capture is suspended, so memory stays bounded and the text kept so far
  // stays until it is saved or discarded.
  p_.services.reportCannot(failure);
  p_.keyboard.waitKey();
  // Without this, each further block that fills would try the spill and show the message again.
  buffer_->suspend();
  updateStatus();
}

void Capture::toggleSuspend() {
  buf().toggleSuspend();
  updateStatus();
  p_.status.markRedraw();
}

// ------------------------------------------------------------------------------- leaving

void Capture::command() {
  // buf() comes first so that buffer_ exists in both branches, including exitDialog() and what it
  // calls.
  if (buf().state() == CaptureState::Off) {
    buffer_->start();
    updateStatus();
    return;
  }
  exitDialog();
}

// The captured text is lost here, so call it only once the text is saved or the user has refused
// to save it.
void Capture::finish() {
  buf().discard();
  updateStatus();
  p_.status.markRedraw();
}

// Esc, at the question or at the filename, and an empty filename close the window with the capture
// untouched. Only "N" or a successful save ends it.
void Capture::exitDialog() {
  p_.windows.open(15, 8, 66, 15, "Exit Capture Mode");
  p_.screen.puts("\n Save the captured text?");
  p_.screen.puts("  [Y/n]  ");
  for (;;) {
    platform::KeyCode key = p_.keyboard.waitKey();
    if (key.empty() || key.isExtended())
      continue;
    const uint8_t c = uint8_t(std::toupper(key.ch()));
    if (c == 27)
      break; // capture stays on
    if (c == 'N') {
      finish();
      break;
    }
    if (c != 'Y' && c != 13)
      continue; // a stray key leaves the question up
    std::string name = saveName;
    const char *prompt = "\n Enter Filename for Capture Save: ";
    for (;;) {
      if (p_.keyboard.promptLine(prompt, name, kSaveNameMax) == screen::EditEnd::Esc)
        break;
      name = trimmed(name);
      if (name.empty())
        break;
      // Remembered before the save is tried, so the next dialog proposes this name even if the
      // save fails now.
      saveName = name;
      SaveResult r = save(name, true);
      if (r == SaveResult::Saved) {
        finish();
        break;
      }
      // Cancelling leaves the dialog, while a failure falls through to the changed prompt and asks
      // for another name.
      if (r == SaveResult::Cancelled)
        break;
      prompt = "\n Try another filename: ";
    }
    break;
  }
  p_.windows.close();
}

// Writes the whole capture to name under the CP directory and leaves the buffer as it was; the
// caller decides whether to call finish(). Without questions an existing file is appended to, and
// Cancelled cannot be returned.
Capture::SaveResult Capture::save(const std::string &name, bool askQuestions) {
  platform::DosFs &fs = p_.services.fs();
  const std::string path = joinPath(p_.settings.CP, name);
  // Tested before anything is opened, because the copy loop in saveTo() would be reading the file
  // it is extending.
  if (buf().isSpillFile(path)) {
    p_.services.reportCannot("create capture file");
    return SaveResult::Failed;
  }
  bool append = true;
  if (fs.exists(path) && askQuestions) {
    p_.screen.puts("\n Append to existing file? ");
    char a = p_.keyboard.askYesNo();
    if (a == 27)
      return SaveResult::Cancelled;
    if (a == 'N') {
      p_.screen.puts("\n Overwrite existing file? ");
      // Anything but a clear yes cancels, Esc included, so a file is not replaced by a stray
      // answer.
      if (p_.keyboard.askYesNo() != 'Y')
        return SaveResult::Cancelled;
      append = false;
    }
  }
  std::unique_ptr<platform::File> out;
  // append is still true for a file that does not exist, hence the second test, which sends that
  // case to create().
  if (append && fs.exists(path)) {
    out = fs.open(path, platform::OpenMode::ReadWrite);
    if (out && out->seek(0, 2) < 0)
      out.reset();
  } else {
    out = fs.create(path);
  }
  if (!out) {
    p_.services.reportCannot("create capture file");
    return SaveResult::Failed;
  }
  std::string failure = buffer_->saveTo(*out);
  // A failed close counts as a failed save, or the caller would discard text that may not have
  // reached the disk. An earlier write failure keeps its own message.
  if (out->close() != 0 && failure.empty())
    failure = "write capture file";
  if (!failure.empty()) {
    p_.services.reportCannot(failure);
    return SaveResult::Failed;
  }
  return SaveResult::Saved;
}

bool Capture::scriptCommand(const std::string &argument) {
  const std::string arg = trimmed(argument);
  const std::string word = upper(arg);
  // Suspended is not off: "ON" leaves a suspended capture suspended, and "OFF" opens the dialog
  // for it.
  const bool off = buf().state() == CaptureState::Off;
  if (word == "ON" || arg.empty()) {
    if (off)
      command();
    return true;
  }
  if (word == "OFF") {
    if (!off)
      exitDialog();
    return true;
  }
  // While capture is off, a name only starts it. The same command given again finds capture on and
  // saves under that name.
  if (off) {
    command();
    return true;
  }
  if (save(arg, false) != SaveResult::Saved)
    return false;
  finish();
  return true;
}

void Capture::offerSave() {
  // Tests buffer_ itself, so a session that never captured does not get a buffer made at shutdown.
  if (!buffer_ || buffer_->state() == CaptureState::Off)
    return;
  exitDialog();
}

// ------------------------------------------------------------------------------- review, dump

void Capture::review() {
  if (buf().state() == CaptureState::Off)
    return;
  // A snapshot of the text in memory. Spilled blocks are not in it, and the paging below works on
  // this fixed list.
  std::vector<std::string> lines = reviewLines(buffer_->memoryText());
  const int n = int(lines.size());
  // The top line that fills the last page: 28 for 50 lines, and 0 when everything fits on one
  // page.
  auto lastPage = [&] { return std::max(0, n - kReviewRows); };
  int top = lastPage();
  p_.windows.open(1, 1, 80, 25, "Review Capture Buffer");
  p_.screen.hideCursor();
  for (;;) {
    p_.screen.clearWindow();
    for (int i = 0; i < kReviewRows && top + i < n; ++i)
      p_.screen.putsAt(1, i + 1, lines[size_t(top + i)].substr(0, 78));
    p_.screen.putsAt(
        1, kReviewRows + 1,
        "\021 [Home], [End], [PgUp] Backup, [PgDn] Forward, [L]ocate, [Esc] Exit \020");
    platform::KeyCode key = p_.keyboard.waitKey();
    if (key.empty())
      continue;
    if (key.isExtended()) {
      namespace scan = platform::scan;
      switch (key.scan()) {
      case scan::kHome:
        top = 0;
        break;
      case scan::kEnd:
        top = lastPage();
        break;
      case scan::kPgUp:
        top = std::max(0, top - kReviewRows);
        break;
      case scan::kUp:
        top = std::max(0, top - 1);
        break;
      case scan::kDown:
        // Stepping down may go on until the last line stands alone at the top, further than [End]
        // goes.
        top = std::min(top + 1, std::max(0, n - 1));
        break;
      default:
        // PgDn and every extended key not named above page forward, but only while lines remain
        // below. With 50 lines, top goes 0, 22, 44 and stays there.
        if (top + kReviewRows < n)
          top += kReviewRows;
        break;
      }
      continue;
    }
    const uint8_t c = uint8_t(std::toupper(key.ch()));
    if (c == 27)
      break;
    if (c == 'L') {
      p_.windows.open(8, 10, 73, 14, "Search Capture Buffer");
      std::string text = searchText;
      screen::EditEnd end = p_.keyboard.promptLine("\n Search for: ", text, kSearchMax);
      if (end != screen::EditEnd::Esc && !text.empty()) {
        searchText = text;
        p_.screen.puts("\n S E A R C H I N G");
        // Starts below the top line, so repeating a search moves on to the next match. The top
        // line itself is tried last, and no match leaves the page where it is.
        int at = findLine(lines, top + 1, text);
        if (at >= 0)
          top = at;
      }
      p_.windows.close();
      continue;
    }
    if (top + kReviewRows < n)
      top += kReviewRows;
  }
  p_.windows.close();
  p_.screen.showCursor();
}

void Capture::screenDump() {
  platform::DosFs &fs = p_.services.fs();
  const std::string path = joinPath(p_.settings.CP, kScreenDumpName);
  std::unique_ptr<platform::File> f = fs.open(path, platform::OpenMode::ReadWrite);
  // Positioned at the end, so each dump follows the earlier ones in the same file.
  if (f && f->seek(0, 2) < 0)
    f.reset();
  if (!f)
    f = fs.create(path);
  if (!f)
    return;
  const std::string text = screenDumpText(p_.screen.grid);
  f->write(text.data(), text.size());
  f->close();
}

} // namespace terminal
