// A keyed record file: N.CTL holds fixed-size records (record 0 is a header), N.IDX a hashed
// index of 6-byte slots (slot 0 is the index header with the count of records in use). A key
// is a name (upper-cased for comparing) or a caller number; its hash is the CRC-16 of the
// upper-cased name, stored in the record and in its slot. Slots are probed by double hashing;
// the index grows through a table of prime sizes once it is three quarters full. Deleted
// records stay in place and are reused by later inserts. When the table is shared between
// nodes, every operation locks the whole index and the header record while it works, and a
// create, read or write that fails is tried again a while (another node may hold the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Clock;
class DosFs;
class File;
enum class Share;
} // namespace platform

namespace host {

struct KeyedFileSpec {
  enum class Key { Text, Number };
  std::string name;  // USER, USER_MSG
  size_t recordSize; // 176, 16
  size_t keyOffset;  // the name at 1, the caller number at 5
  size_t keyLength;  // 31 for a name (zero-terminated), 4 for a number
  Key key;
  size_t hashOffset; // where the record keeps its key's hash
};

inline const KeyedFileSpec kUserTable{"USER", 176, 1, 31, KeyedFileSpec::Key::Text, 154};
inline const KeyedFileSpec kUserMsgTable{"USER_MSG", 16, 5, 4, KeyedFileSpec::Key::Number, 9};

// The hash of a name key: CRC-16 (polynomial 1021h, initial 0) of the upper-cased text.
uint16_t keyHash(const std::string &name);

class KeyedFile {
public:
  using Record = std::vector<uint8_t>;
  // Index sizes (slot counts, all prime); an index of kNoGrowth slots or more keeps its size.
  static constexpr int kSizes[] = {503, 2017, 4127, 8123, 16127, 32117};
  static constexpr int kNoGrowth = 32000;

  KeyedFile(platform::DosFs &fs, platform::Clock &clock, const KeyedFileSpec &spec,
            std::string directory, bool shared);
  ~KeyedFile();

  // A new table: an index of the first size, all zero, and a zeroed header record.
  bool create();
  // Opens the table; an index that has gone missing is made again from the records.
  bool open();
  void close();
  bool isOpen() const { return ctl_ != nullptr; }

  // Find by name (text tables) or by caller number with the hash of the caller's name
  // (number tables). Returns the record's deleted flag (0 or 1) with the record, or -1.
  int find(const std::string &name, Record &record);
  int findNumber(int32_t number, uint16_t hash, Record &record);

  // Inserts or updates the record under its key (its hash is written into it). A deleted
  // record of the same key is reused; so is, with reuseAnywhere, any deleted record of the
  // file before the file grows. Returns the record number, or -1 when the key exists and is
  // not deleted (or the table cannot take it).
  long insert(Record record, bool reuseAnywhere = true);
  // Writes back a record found before, at its number (its slot keeps its key).
  bool update(long recordNumber, const Record &record);
  // Marks the record of that number deleted, or not, in the record and its slot.
  bool setDeleted(long recordNumber, bool deleted);
  // Writes a fresh index of the same size from the slots in use.
  bool rebuild();

  // The record at that number, whatever its key.
  bool readAt(long recordNumber, Record &record);

  // The header record (the last caller number given out lives there for USER).
  bool readHeader(Record &record);
  bool writeHeader(const Record &record);

  // Holds the table's lock (index and header) across several operations, so that reading the
  // header, inserting and writing the header back act as one for every node. Nests.
  bool lock();
  void unlock();
  // The record number of the record the last successful find returned.
  long foundRecord() const { return found_; }

  int slotCount() const { return slots_; }
  int recordsInUse();
  // The DOS error of the last failure.
  int error() const { return error_; }
  // Where "Unable to create: %s" goes when a file of the table cannot be made.
  void setReport(std::function<void(const std::string &)> report) { report_ = std::move(report); }

private:
  struct Slot {
    uint8_t deleted = 0, dead = 0;
    uint16_t hash = 0;
    uint16_t record = 0;
  };
  struct Probe; // the probe of one key through the index

  std::string path(const char *extension) const;
  std::unique_ptr<platform::File> createFile(const std::string &name);
  bool transfer(platform::File &f, int64_t offset, size_t n, const std::function<long()> &op);
  bool lockAll();
  void unlockAll();
  bool readSlot(int index, Slot &slot);
  bool writeSlot(int index, const Slot &slot);
  bool readRecord(long number, Record &record);
  bool writeRecord(long number, const Record &record);
  bool keyMatches(const Record &record, const std::string &name, int32_t number) const;
  int search(uint16_t hash, const std::string &name, int32_t number, Record &record);
  bool writeIndex(const std::string &name, int slots, uint16_t count,
                  const std::vector<Slot> &entries);
  bool grow(int slots);
  bool indexFromData();
  bool openIndex(platform::Share share);
  bool fail(int error);

  platform::DosFs &fs_;
  platform::Clock &clock_;
  KeyedFileSpec spec_;
  std::string directory_;
  bool shared_;
  std::unique_ptr<platform::File> ctl_, idx_;
  uint64_t idxDevice_ = 0, idxInode_ = 0; // which file the open index is
  int slots_ = 0;
  int error_ = 0;
  int lockDepth_ = 0;
  long found_ = 0;
  std::function<void(const std::string &)> report_;
};

} // namespace host
