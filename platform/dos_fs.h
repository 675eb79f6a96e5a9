// DOS-style file names on Linux. Both "\" and "/" separate; an "X:" drive prefix maps to a
// directory (by default "/", or QKDRIVE_X in the environment); every name is found
// case-insensitively (an exact match first), and new files take the name as the program writes
// it. The current directory is this object's own, so that two Programs in one process do not
// share it; child programs are started in it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// DOS error codes, as the program's messages and retries know them.
namespace doserr {
inline constexpr int kNone = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpen = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kSharingViolation = 32;
inline constexpr int kLockViolation = 33;
inline constexpr int kFileExists = 80;
inline constexpr int kDiskFull = 112; // not a DOS code; DOS reports a short write
inline constexpr int kCritical = 0x100; // a device-level failure: see CriticalError
} // namespace doserr

// A failure DOS would have raised as a critical error (INT 24h).
struct CriticalError {
  bool happened = false;
  bool write = false; // a write failed (else a read)
  bool characterDevice = false;
  char drive = 'C';
  int area = 3; // 0 system files, 1 FAT, 2 directory, 3 data area
  std::string device;
};

enum class OpenMode { Read, Write, ReadWrite };

// DOS sharing modes. Record locks are real (fcntl); the deny modes are accepted and enforced
// only as far as DenyAll/DenyWrite take a whole-file lock that other deny opens respect.
enum class Share { Compat, DenyAll, DenyWrite, DenyRead, DenyNone };

enum Attr : uint8_t { kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kDirectory = 0x10, kArchive = 0x20 };

struct FileInfo {
  std::string name;     // the name as it stands on disk
  uint64_t size = 0;
  uint16_t dosDate = 0; // (year-1980)<<9 | month<<5 | day
  uint16_t dosTime = 0; // hour<<11 | minute<<5 | second/2
  int64_t mtime = 0;    // seconds since the epoch
  uint8_t attrib = 0;
  // An ordinary file: not a directory, FIFO, socket or device (which a copy or a view would
  // never see the end of).
  bool regular = false;
  // The file's identity: two names with the same device and inode are one file.
  uint64_t device = 0, inode = 0;
  bool sameFileAs(const FileInfo &o) const { return device == o.device && inode == o.inode; }
};

class File {
public:
  virtual ~File() = default;
  // Bytes read or written, or -1 (see error()).
  virtual long read(void *buf, size_t n) = 0;
  virtual long write(const void *buf, size_t n) = 0;
  // whence: 0 from start, 1 from here, 2 from end. Returns the new offset or -1.
  virtual int64_t seek(int64_t offset, int whence) = 0;
  virtual int64_t size() = 0;
  virtual bool truncate(int64_t length) = 0;
  // Byte-range record lock; fails at once with kLockViolation when another open holds it.
  virtual bool lock(int64_t offset, int64_t length) = 0;
  virtual bool unlock(int64_t offset, int64_t length) = 0;
  virtual bool isCharacterDevice() = 0;
  // Set the file's modification time (seconds since the epoch).
  virtual bool setTime(int64_t mtime) = 0;
  // Set it from a DOS date and time word, read as local time (the words FileInfo carries).
  // Fields out of range are clamped (month, day) or carried into the next field (an hour of
  // 24 or more, a minute of 60 or more).
  virtual bool setLocalTime(uint16_t dosDate, uint16_t dosTime) = 0;
  // 0, or the DOS error code of the failure.
  virtual int close() = 0;
  virtual int error() const = 0;
  virtual const CriticalError &critical() const = 0;
};

class DosFs {
public:
  virtual ~DosFs() = default;
  // The Linux path a DOS-style name stands for, found case-insensitively from the current
  // directory; a missing last part keeps the spelling given.
  virtual std::string hostPath(const std::string &name) = 0;
  virtual std::unique_ptr<File> open(const std::string &name, OpenMode mode,
                                     Share share = Share::Compat) = 0;
  // Create or truncate, open for reading and writing.
  virtual std::unique_ptr<File> create(const std::string &name) = 0;
  // Create only when the name does not exist yet (fails with kFileExists).
  virtual std::unique_ptr<File> createNew(const std::string &name) = 0;
  virtual bool exists(const std::string &name) = 0;
  virtual bool isDirectory(const std::string &name) = 0;
  virtual bool stat(const std::string &name, FileInfo &info) = 0;
  // True when the name itself is a symbolic link (whatever it points to, if anything).
  virtual bool isLink(const std::string &name) = 0;
  // The Linux path the name stands for with links, "." and ".." resolved as far as the path
  // exists, the rest kept as given: two names for one directory give one text. hostPath(name)
  // when that fails.
  virtual std::string canonicalPath(const std::string &name) = 0;
  virtual bool remove(const std::string &name) = 0;
  // Never over another file, as on DOS: not even one another process makes at the same moment
  // (of two moves to one name, one fails with kAccessDenied and its file stays where it was).
  virtual bool rename(const std::string &from, const std::string &to) = 0;
  // Puts `from` in the place of `to` in one step, replacing a file there (rename never does,
  // as on DOS): how a file that must survive a crash is written.
  virtual bool replace(const std::string &from, const std::string &to) = 0;
  virtual bool makeDirectory(const std::string &name) = 0;
  virtual bool removeDirectory(const std::string &name) = 0;
  // Entries matching a DOS wildcard pattern ("*.DIR", "C:\FILES\A?C.*"), case-insensitively,
  // in directory order; directories only when wanted.
  virtual std::vector<FileInfo> find(const std::string &pattern, bool withDirectories = false) = 0;
  // Bytes free on the file system holding the name, or -1.
  virtual int64_t freeSpace(const std::string &name) = 0;
  // The current directory as a Linux path, and changing it (false when it does not exist).
  virtual std::string currentDirectory() = 0;
  virtual bool changeDirectory(const std::string &name) = 0;
  // The DOS error code of the last failed call.
  virtual int error() const = 0;
  virtual const CriticalError &critical() const = 0;
};

// DOS date and time words.
uint16_t dosDate(int year, int month, int day);
uint16_t dosTime(int hour, int minute, int second);

// True when a DOS wildcard pattern ("*.*", "A?C.DIR") matches a name, case-insensitively,
// with DOS 8.3 rules ("*" stops at the dot; "*.*" matches a name without one).
bool matchDosPattern(const std::string &pattern, const std::string &name);

} // namespace platform
