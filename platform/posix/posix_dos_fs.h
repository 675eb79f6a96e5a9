// DOS-style files on a Linux file system. Names are resolved one part at a time, each found
// case-insensitively (an exact match first, else the first match in sorted order); a part that
// does not exist keeps the spelling given, so new files take the name the program writes.
// Drive X: maps to the constructor's map, else $QKDRIVE_X, else "/".
#pragma once

#include <map>
#include <string>

#include "platform/dos_fs.h"

namespace platform {

// Sharing and locking as done here:
// - Record locks are open-file-description locks (F_OFD_SETLK): they conflict between two opens
//   of a file, in one process or in several, and never block. A handle opened for writing takes
//   an exclusive lock; a read-only handle can only take a shared one, so two read-only handles
//   may both lock one record.
// - DenyAll takes an exclusive whole-file flock(), DenyWrite and DenyRead a shared one;
//   Compat and DenyNone take none. flock() and record locks do not interact, so a deny open
//   never makes a record lock fail. An open that meets a conflicting deny open fails with
//   kSharingViolation, which is what the shared open retries on; kAccessDenied (permissions,
//   a directory opened as a file) is never retried, as waiting cannot change it.
// - Device failures (EIO, EROFS, ENXIO, ENODEV, ENOMEDIUM) are critical errors: error() is
//   kCritical and critical() describes them.
class PosixDosFs : public DosFs {
public:
  // The current directory starts as the process's. drives maps upper-case letters to Linux
  // directories; letters not in it are looked up in the environment when used.
  explicit PosixDosFs(std::map<char, std::string> drives = {});
  // The same, starting in the Linux directory given (a test's temporary directory, say).
  explicit PosixDosFs(const std::string &currentDirectory, std::map<char, std::string> drives = {});

  std::string hostPath(const std::string &name) override;
  std::unique_ptr<File> open(const std::string &name, OpenMode mode,
                             Share share = Share::Compat) override;
  std::unique_ptr<File> create(const std::string &name) override;
  std::unique_ptr<File> createNew(const std::string &name) override;
  bool exists(const std::string &name) override;
  bool isDirectory(const std::string &name) override;
  bool stat(const std::string &name, FileInfo &info) override;
  bool isLink(const std::string &name) override;
  std::string canonicalPath(const std::string &name) override;
  bool remove(const std::string &name) override;
  bool rename(const std::string &from, const std::string &to) override;
  bool replace(const std::string &from, const std::string &to) override;
  bool makeDirectory(const std::string &name) override;
  bool removeDirectory(const std::string &name) override;
  // Sorted by name; Linux hidden files (a leading dot, which no DOS name has) are left out.
  // An empty result sets kNoMoreFiles, a missing directory kPathNotFound.
  std::vector<FileInfo> find(const std::string &pattern, bool withDirectories = false) override;
  int64_t freeSpace(const std::string &name) override;
  std::string currentDirectory() override { return cwd_; }
  // An empty name changes nothing; "X:" goes to the drive's root.
  bool changeDirectory(const std::string &name) override;
  // The code of the last call that failed; calls that succeed leave it as it was.
  int error() const override { return error_; }
  const CriticalError &critical() const override { return critical_; }

  // The Linux directory drive X: stands for.
  std::string driveRoot(char letter) const;

private:
  std::unique_ptr<File> openFlags(const std::string &name, int flags, bool write, Share share);
  bool fail(int err, const std::string &path, char drive, bool write);

  std::map<char, std::string> drives_;
  std::string cwd_;
  int error_ = doserr::kNone;
  CriticalError critical_;
};

} // namespace platform
