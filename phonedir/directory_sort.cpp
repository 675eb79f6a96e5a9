// Sorting the directory file. Texts compare byte by byte, case-sensitive; the descending orders
// break ties by name. A stable sort gives exactly the order that repeated passes of neighbour
// swaps give, in far fewer steps. The new file is written beside the old one and then put in
// its place, so a failure half-way leaves the old file as it was.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/services.h"
#include "core/settings.h"
#include "phonedir/phone_directory_file.h"
#include "platform/dos_fs.h"

namespace phonedir {

namespace {

int compareText(const PhoneEntry &a, const PhoneEntry &b, TextField f) {
  int r = std::strncmp(reinterpret_cast<const char *>(a.bytes.data()) + f.offset,
                       reinterpret_cast<const char *>(b.bytes.data()) + f.offset, size_t(f.size));
  return (r > 0) - (r < 0);
}

// Larger first; equal values fall through to the name.
int compareDescending(int64_t a, int64_t b) {
  return a > b ? -1 : (a < b ? 1 : 0);
}

// "MM-DD-YY": the year is its last two characters.
std::string yearOf(const PhoneEntry &e) {
  std::string date = e.text(field::kDate);
  return date.size() >= 8 ? date.substr(6, 2) : std::string();
}

std::string padded(std::string s, size_t width) {
  if (s.size() < width)
    s.resize(width, ' ');
  return s;
}

} // namespace

int compareForSort(const PhoneEntry &a, const PhoneEntry &b, SortOrder order) {
  int c = 0;
  switch (order) {
  case SortOrder::Name:
    return compareText(a, b, field::kName);
  case SortOrder::Number:
    return compareText(a, b, field::kNumber);
  case SortOrder::Date: {
    // The strncmp byte order of the year text, which is unsigned like every other text.
    std::string ya = yearOf(a), yb = yearOf(b);
    c = std::strcmp(ya.c_str(), yb.c_str());
    c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    if (c == 0)
      c = compareText(a, b, field::kDate);
    break;
  }
  case SortOrder::Baud:
    c = compareDescending(a.baud(), b.baud());
    break;
  case SortOrder::Calls:
    c = compareDescending(a.calls(), b.calls());
    break;
  case SortOrder::Elapsed:
    c = compareDescending(a.elapsed(), b.elapsed());
    break;
  case SortOrder::Comments:
    c = compareText(a, b, field::kComment1);
    if (c == 0)
      c = compareText(a, b, field::kComment2);
    break;
  }
  return c != 0 ? c : compareText(a, b, field::kName);
}

SortResult PhoneDirectory::sort(SortOrder order) {
  if (!isOpen() && !open(false))
    return SortResult::Failed;
  if (readOnly_) {
    close();
    return SortResult::Failed; // renaming over it would replace a file we may not change
  }
  int pages = pageCount();
  if (pages == 0) {
    close();
    return SortResult::NothingToSort;
  }
  uint8_t header[kHeaderSize] = {};
  file_->seek(0, 0);
  file_->read(header, sizeof header);

  std::vector<PhoneEntry> entries;
  try {
    entries.reserve(size_t(pages) * kEntriesPerPage);
  } catch (const std::bad_alloc &) {
    close();
    return SortResult::NoMemory;
  }
  for (int p = 0; p < pages; ++p) {
    readPage(p);
    for (PhoneEntry &e : page) {
      if (!e.inUse())
        continue;
      // The list holds the date and time padded with blanks, and that is what goes back.
      e.setText(field::kDate, padded(e.text(field::kDate), 8));
      e.setText(field::kTime, padded(e.text(field::kTime), 5));
      entries.push_back(e);
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [order](const PhoneEntry &a, const PhoneEntry &b) {
                     return compareForSort(a, b, order) < 0;
                   });
  close();

  platform::DosFs &fs = services_.fs();
  std::string target = path();
  std::string base = target.substr(0, target.size() - 4);
  std::string fresh = base + ".$$$", backup = base + ".BAK";
  std::unique_ptr<platform::File> out = services_.createFile(fresh, target);
  if (!out)
    return SortResult::Failed;
  std::vector<uint8_t> bytes(header, header + kHeaderSize);
  bytes.reserve(kHeaderSize + entries.size() * kEntrySize);
  for (const PhoneEntry &e : entries)
    bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
  bool ok = out->write(bytes.data(), bytes.size()) == long(bytes.size());
  ok = services_.closeFile(std::move(out), target) == 0 && ok;
  if (ok) {
    fs.remove(backup);
    ok = fs.rename(target, backup);
    if (ok && !fs.rename(fresh, target)) {
      fs.rename(backup, target); // put the old file back
      ok = false;
    }
  }
  if (!ok) {
    fs.remove(fresh);
    return SortResult::Failed;
  }
  fs.remove(backup);
  callEntry.reset();
  pageNumber = 0;
  return SortResult::Sorted;
}

} // namespace phonedir
