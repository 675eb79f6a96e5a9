// Opening, creating and checking the directory file, the page reads and writes, and the call
// history updates. A file is created only when it is missing or empty: an existing file that
// cannot be opened, or whose header is short or carries another tag, is reported and never
// truncated. A failed write never leaves a part of a header or of a page behind.
#include "phonedir/phone_directory_file.h"

#include <cstdio>
#include <cstring>

#include "core/services.h"
#include "core/settings.h"
#include "platform/dos_fs.h"

namespace phonedir {

namespace {

constexpr const char *kAccessMessage =
    "\n ERROR: Unable to access Phone Directory.\n   1. The disk may be out of space.\n   2. The "
    "disk may have too many files.\n   3. The \"Phone Directory PATH\" may be invalid.\n";

// The date of the last connection, MM-DD-YY in its eight characters. The date text of the
// services counts years from 1900, which needs a ninth character after 1999.
std::string entryDate(const platform::WallTime &t) {
  char text[16];
  std::snprintf(text, sizeof text, "%2d-%02d-%02d", t.month % 100, t.day % 100, t.year % 100);
  return text;
}

int64_t pageOffset(int p) {
  return kHeaderSize + int64_t(p) * kPageSize;
}

} // namespace

PhoneDirectory::PhoneDirectory(core::Services &services, const core::Settings &settings)
    : services_(services), settings_(settings) {
  page.fill(PhoneEntry::freeSlot());
}

PhoneDirectory::~PhoneDirectory() {
  close();
}

std::string PhoneDirectory::path() const {
  std::string name = settings_.PD + ".DIR";
  return settings_.DP.empty() ? name : settings_.DP + "\\" + name;
}

void PhoneDirectory::waitForKey() {
  if (pressAnyKey) {
    pressAnyKey();
    return;
  }
  services_.print(" Strike any key...");
  if (services_.keyReaderSet())
    services_.readKey();
}

void PhoneDirectory::accessError() {
  services_.print(kAccessMessage);
  if (services_.keyReaderSet())
    services_.readKey();
}

bool PhoneDirectory::writeHeader(platform::File &f) {
  uint8_t header[kHeaderSize] = {};
  std::memcpy(header + 2, kFormatTag, sizeof kFormatTag);
  return f.seek(0, 0) == 0 && f.write(header, sizeof header) == long(sizeof header);
}

bool PhoneDirectory::create(bool showCreating) {
  if (showCreating)
    services_.print("Creating Phone Directory");
  std::unique_ptr<platform::File> f = services_.createFile(path());
  if (!f)
    return false;
  bool ok = writeHeader(*f);
  ok = services_.closeFile(std::move(f), path()) == 0 && ok;
  if (!ok)
    services_.fs().remove(path()); // a full disk: no empty or half header is left to refuse
  return ok;
}

void PhoneDirectory::refuseChange() {
  services_.reportCannot("change the read-only Phone Directory");
  waitForKey();
}

bool PhoneDirectory::open(bool showCreating) {
  close();
  platform::DosFs &fs = services_.fs();
  std::string name = path();
  if (!fs.exists(name) && !create(showCreating)) {
    accessError();
    return false;
  }
  file_ = fs.open(name, platform::OpenMode::ReadWrite);
  readOnly_ = false;
  if (!file_) {
    // Read-only (a write-protected file, a directory on a read-only share): browse and dial.
    file_ = fs.open(name, platform::OpenMode::Read);
    readOnly_ = true;
  }
  if (!file_) {
    accessError();
    return false;
  }
  if (file_->size() == 0) {
    if (readOnly_)
      return true; // nothing in it, and nothing may be added: an empty directory
    if (!writeHeader(*file_)) {
      file_->truncate(0);
      file_.reset();
      accessError();
      return false;
    }
  }
  char header[kHeaderSize] = {};
  bool good = file_->seek(0, 0) == 0 && file_->read(header, sizeof header) == long(sizeof header);
  header[kHeaderSize - 1] = 0;
  if (!good || std::strcmp(header + 2, kFormatTag) != 0) {
    file_.reset();
    services_.print("\n ERROR: The phone dir '" + name +
                    "' is not in QK KIVRA 15.00 format.\n        Use the 'QK_UTIL.COM' program "
                    "to convert to the new format.");
    services_.delayMs(5000);
    return false;
  }
  return true;
}

void PhoneDirectory::close() {
  if (file_)
    file_->close();
  file_.reset();
}

int PhoneDirectory::pageCount() {
  if (!file_)
    return 0;
  int64_t size = file_->size();
  if (size <= kHeaderSize)
    return 0;
  return int((size - kHeaderSize + kPageSize - 1) / kPageSize);
}

void PhoneDirectory::readPage(int p) {
  pageNumber = p;
  page.fill(PhoneEntry::freeSlot());
  if (!file_ || p < 0)
    return;
  uint8_t buf[kPageSize];
  long got = 0;
  if (file_->seek(pageOffset(p), 0) == pageOffset(p)) {
    // A short read (the end of the file, a failing disk) leaves the rest free.
    while (got < kPageSize) {
      long n = file_->read(buf + got, size_t(kPageSize - got));
      if (n <= 0)
        break;
      got += n;
    }
  }
  for (int s = 0; s < kEntriesPerPage && (s + 1) * kEntrySize <= got; ++s) {
    std::memcpy(page[size_t(s)].bytes.data(), buf + s * kEntrySize, kEntrySize);
    page[size_t(s)].forceTerminators();
  }
}

bool PhoneDirectory::writePage(int p) {
  if (!file_ || p < 0)
    return false;
  if (readOnly_) {
    refuseChange();
    readPage(p);
    return false;
  }
  uint8_t buf[kPageSize];
  for (int s = 0; s < kEntriesPerPage; ++s)
    std::memcpy(buf + s * kEntrySize, page[size_t(s)].bytes.data(), kEntrySize);
  const int64_t before = file_->size();
  if (file_->seek(pageOffset(p), 0) != pageOffset(p))
    return false;
  if (file_->write(buf, sizeof buf) == long(sizeof buf))
    return true;
  // The disk is full: what the page added is cut off again (what was stored stays).
  if (file_->size() > before)
    file_->truncate(before);
  return false;
}

int PhoneDirectory::addEntry() {
  if (!file_)
    return -1;
  if (readOnly_) {
    refuseChange();
    return -1;
  }
  int shown = pageNumber;
  int pages = pageCount();
  for (int p = 0; p <= pages; ++p) {
    readPage(p);
    for (int s = 0; s < kEntriesPerPage; ++s) {
      if (page[size_t(s)].inUse())
        continue;
      page[size_t(s)] = PhoneEntry::fresh(settings_.BA);
      if (p == pages && !writePage(p)) {
        readPage(shown);
        services_.reportCannot("expand Phone Directory");
        waitForKey();
        return -1;
      }
      return s;
    }
  }
  readPage(shown);
  return -1;
}

void PhoneDirectory::freeEntry(int slot) {
  if (slot < 0 || slot >= kEntriesPerPage)
    return;
  page[size_t(slot)].setFree();
  if (callEntry && *callEntry == EntryRef{pageNumber, slot})
    callEntry.reset();
}

void PhoneDirectory::setAllMarks(uint8_t markByte) {
  if (readOnly()) {
    refuseChange();
    return;
  }
  int shown = pageNumber;
  int pages = pageCount();
  for (int p = 0; p < pages; ++p) {
    readPage(p);
    for (PhoneEntry &e : page)
      if (e.inUse())
        e.setMark(markByte);
    writePage(p);
  }
  readPage(shown);
}

bool PhoneDirectory::toggleMark(int entryNumber) {
  if (entryNumber < 1)
    return false;
  EntryRef ref = EntryRef::fromNumber(entryNumber);
  if (ref.page >= pageCount())
    return false;
  int shown = pageNumber;
  readPage(ref.page);
  PhoneEntry &e = page[size_t(ref.slot)];
  bool toggled = e.inUse();
  if (toggled) {
    e.setMark(e.marked() ? kUnmarked : kMarked);
    toggled = writePage(ref.page);
  }
  if (shown != ref.page)
    readPage(shown);
  return toggled;
}

void PhoneDirectory::recordConnect() {
  if (!callEntry)
    return;
  bool wasOpen = isOpen();
  int shown = pageNumber;
  if (!wasOpen && !open(false))
    return;
  readPage(callEntry->page);
  PhoneEntry &e = page[size_t(callEntry->slot)];
  if (e.inUse() && !readOnly_) { // a read-only directory keeps no history
    e.setText(field::kDate, entryDate(services_.clock().wallTime()));
    e.setText(field::kTime, services_.timeString().substr(0, 5));
    e.setCalls(uint16_t(e.calls() + 1));
    writePage(callEntry->page);
  }
  if (!wasOpen)
    close();
  else if (shown != callEntry->page)
    readPage(shown);
}

void PhoneDirectory::recordDisconnect(uint32_t elapsedSeconds, uint32_t sent, uint32_t received) {
  if (!callEntry)
    return;
  bool wasOpen = isOpen();
  int shown = pageNumber;
  if (!wasOpen && !open(false))
    return;
  readPage(callEntry->page);
  PhoneEntry &e = page[size_t(callEntry->slot)];
  if (e.inUse() && !readOnly_) {
    e.setElapsed(e.elapsed() + elapsedSeconds);
    e.setSent(e.sent() + sent);
    e.setReceived(e.received() + received);
    e.setMark(kUnmarked);
    writePage(callEntry->page);
  }
  if (wasOpen)
    readPage(shown);
  else
    close();
}

} // namespace phonedir
