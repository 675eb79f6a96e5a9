// The current phone directory file, DP\PD.DIR: a 128-byte header carrying the format tag, then
// pages of sixteen 256-byte entries. One page is held in memory at a time; every change is
// written back at once, page by page, so nothing is ever left unsaved. Pages count from 0,
// slots from 0 to 15 here (the user's entry number k is page (k-1)/16, slot (k-1)%16).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "phonedir/phone_entry.h"

namespace core {
class Services;
struct Settings;
} // namespace core
namespace platform {
class File;
}

namespace phonedir {

inline constexpr int kHeaderSize = 128;
inline constexpr int kEntriesPerPage = 16;
inline constexpr int kPageSize = kEntriesPerPage * kEntrySize;
inline constexpr char kFormatTag[] = "QK KIVRA 15.00";

// Where an entry stands in the file.
struct EntryRef {
  int page = 0;
  int slot = 0; // 0-15
  int number() const { return page * kEntriesPerPage + slot + 1; }
  static EntryRef fromNumber(int number) {
    return {(number - 1) / kEntriesPerPage, (number - 1) % kEntriesPerPage};
  }
  bool operator==(const EntryRef &) const = default;
};

// The seven orders of the sort command, numbered as its window numbers them.
enum class SortOrder {
  Name = 1,
  Number,
  Date,
  Baud,
  Calls,
  Elapsed,
  Comments,
};

enum class SortResult { Sorted, NothingToSort, NoMemory, Failed };

class PhoneDirectory {
public:
  PhoneDirectory(core::Services &services, const core::Settings &settings);
  ~PhoneDirectory();
  PhoneDirectory(const PhoneDirectory &) = delete;
  PhoneDirectory &operator=(const PhoneDirectory &) = delete;

  // The key wait after a message (" Strike any key..."); the Program's keyboard plugs in here.
  std::function<void()> pressAnyKey;

  // DP + "\" + PD + ".DIR" (just PD + ".DIR" when DP is empty).
  std::string path() const;
  // Open for reading and writing, creating the file when it is missing ("Creating Phone
  // Directory" shown when asked); a file with another format tag is refused with its message
  // and left untouched. An empty file holds nothing to lose and gets its header. A file that
  // may only be read is opened for browsing and dialing: every change to it is refused with a
  // message. True when open and valid.
  bool open(bool showCreating);
  void close();
  bool isOpen() const { return file_ != nullptr; }
  bool readOnly() const { return file_ != nullptr && readOnly_; }

  int pageCount();
  // Page p into the page buffer; slots the file does not fully cover come back free. The
  // terminating zero of every text field is forced.
  void readPage(int p);
  // The whole page buffer at page p's offset. A page that would grow the file and cannot be
  // written whole is cut off again, so the file always ends after its last whole page. A
  // read-only file refuses with a message and the page is read back as it is stored.
  bool writePage(int p);
  bool writePage() { return writePage(pageNumber); }

  // The first free slot from page 0 on, initialized as a new entry (baud BA), its page in the
  // buffer; a page past the end is appended at once. -1 when the file cannot grow (the error is
  // shown and the page shown before is read again).
  int addEntry();
  // The slot of the page in the buffer becomes free (and stops being the current call entry).
  void freeEntry(int slot);
  // Every entry in use of every page gets the mark byte; each page is written back.
  void setAllMarks(uint8_t markByte);
  // Flips the mark of an entry in use (1-based number over the whole directory); false when
  // the number names no entry in use or the change cannot be written.
  bool toggleMark(int entryNumber);

  // The entry of the call in progress (none for a manual dial).
  std::optional<EntryRef> callEntry;
  // CONNECT from the call entry: date and time of the last connection, one more call. The file
  // is opened for it when closed, and closed again afterwards.
  void recordConnect();
  // A call that connected has ended: its online time and transfer bytes are added and its mark
  // cleared. The file is opened for it when closed, and closed again afterwards.
  void recordDisconnect(uint32_t elapsedSeconds, uint32_t sent, uint32_t received);

  // Rewrites the file in the order asked: the old header, then every entry in use, no free
  // slots and no padding. The file ends up closed; there is no call entry afterwards.
  SortResult sort(SortOrder order);

  std::array<PhoneEntry, kEntriesPerPage> page;
  int pageNumber = 0;

private:
  core::Services &services_;
  const core::Settings &settings_;
  std::unique_ptr<platform::File> file_;
  bool readOnly_ = false;

  bool create(bool showCreating);
  bool writeHeader(platform::File &f);
  void refuseChange();
  void waitForKey();
  void accessError();
};

// Byte order of two entries for a sort order: negative when a stands before b.
int compareForSort(const PhoneEntry &a, const PhoneEntry &b, SortOrder order);

} // namespace phonedir
