// Reading and writing the ".KEY" file. Lines end at CR LF, LF or CR; lines past the fortieth are
// ignored.
#include "terminal/macro_table.h"

#include <memory>

#include "platform/dos_fs.h"

namespace terminal {

namespace sc = platform::scan;

MacroTable::Load MacroTable::load(platform::DosFs &fs, const std::string &path) {
  for (std::string &t : texts_)
    t.clear();
  changed_ = false;
  std::unique_ptr<platform::File> f =
      fs.open(path, platform::OpenMode::Read, platform::Share::DenyWrite);
  if (!f) {
    if (fs.exists(path))
      return Load::Failed;
    changed_ = true;
    return write(fs, path) ? Load::Created : Load::Failed;
  }
  std::string all;
  char chunk[1024];
  for (;;) {
    long got = f->read(chunk, sizeof chunk);
    if (got < 0) {
      f->close();
      for (std::string &t : texts_)
        t.clear();
      return Load::Failed;
    }
    if (got == 0)
      break;
    all.append(chunk, size_t(got));
    if (all.size() > size_t(kMacros) * 4096)
      break; // far past forty lines of any sensible length
  }
  f->close();
  size_t line = 0, i = 0;
  while (line < size_t(kMacros) && i < all.size()) {
    size_t end = all.find_first_of("\r\n", i);
    if (end == std::string::npos)
      end = all.size();
    texts_[line++] = all.substr(i, std::min(end - i, kMaxLine));
    i = end;
    if (i < all.size() && all[i] == '\r')
      ++i;
    if (i < all.size() && all[i] == '\n')
      ++i;
  }
  return Load::Read;
}

bool MacroTable::save(platform::DosFs &fs, const std::string &path) {
  return !changed_ || write(fs, path);
}

bool MacroTable::write(platform::DosFs &fs, const std::string &path) {
  std::string bytes;
  for (const std::string &t : texts_)
    bytes += t + "\r\n";
  const std::string temp = path + ".TMP";
  std::unique_ptr<platform::File> f = fs.create(temp);
  if (!f)
    return false;
  const bool written = f->write(bytes.data(), bytes.size()) == long(bytes.size());
  if (f->close() != 0 || !written || !fs.replace(temp, path)) {
    fs.remove(temp);
    return false;
  }
  changed_ = false;
  return true;
}

void MacroTable::setText(int index, const std::string &text) {
  std::string t = text.substr(0, kMaxText);
  if (texts_[size_t(index)] != t) {
    texts_[size_t(index)] = t;
    changed_ = true;
  }
}

std::optional<int> MacroTable::indexOf(const platform::KeyCode &key) {
  if (!key.isExtended())
    return std::nullopt;
  const int s = key.scan();
  if (s >= sc::kF1 && s <= sc::kF10)
    return s - sc::kF1;
  if (s >= sc::kShiftF1 && s <= sc::kAltF10)
    return s - sc::kShiftF1 + 10; // Shift, Ctrl and Alt follow each other in the scan codes
  return std::nullopt;
}

} // namespace terminal
