// PosixDosFs and its File. Name resolution walks the path a part at a time with lexical "." and
// ".." (never above the drive's root); errno values become the DOS codes the program's messages
// and retries know. Nothing here throws: every failure is a return value and error().
#include "platform/posix/posix_dos_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio> // renameat2
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/posix/unique_fd.h"

namespace platform {

namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameIgnoringCase(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i]))
      return false;
  return true;
}

bool hasDrivePrefix(const std::string &name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// The drive letter a failure is reported on: the one named, else C.
char driveOf(const std::string &name) {
  return hasDrivePrefix(name) ? upper(name[0]) : 'C';
}

std::string joinPath(const std::string &dir, const std::string &part) {
  return dir == "/" ? "/" + part : dir + "/" + part;
}

std::string parentOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0)
    return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool pathExists(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isDir(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of dir that part names: itself when it exists, else the first entry in sorted
// order that differs only in case, else part as given.
std::string findPart(const std::string &dir, const std::string &part) {
  if (pathExists(joinPath(dir, part)))
    return part;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr)
    return part;
  std::string best;
  while (dirent *e = readdir(d)) {
    std::string entry = e->d_name;
    if (sameIgnoringCase(entry, part) && (best.empty() || entry < best))
      best = entry;
  }
  closedir(d);
  return best.empty() ? part : best;
}

bool isCriticalErrno(int err) {
  return err == EIO || err == EROFS || err == ENXIO || err == ENODEV || err == ENOMEDIUM;
}

// errno as a DOS code; ENOENT tells a missing file (2) from a missing directory (3).
int dosCode(int err, const std::string &path) {
  switch (err) {
  case 0:
    return doserr::kNone;
  case ENOENT:
    return isDir(parentOf(path)) ? doserr::kFileNotFound : doserr::kPathNotFound;
  case ENOTDIR:
  case ENAMETOOLONG:
  case ELOOP:
    return doserr::kPathNotFound;
  case EEXIST:
    return doserr::kFileExists;
  case EMFILE:
  case ENFILE:
    return doserr::kTooManyOpen;
  case ENOSPC:
  case EDQUOT:
    return doserr::kDiskFull;
  case EBADF:
    return doserr::kInvalidHandle;
  case EAGAIN:
    return doserr::kLockViolation;
  default:
    return isCriticalErrno(err) ? doserr::kCritical : doserr::kAccessDenied;
  }
}

void describeCritical(CriticalError &c, bool write, char drive, const std::string &path, int fd) {
  c = CriticalError{};
  c.happened = true;
  c.write = write;
  c.drive = drive;
  c.area = 3;
  struct stat st {};
  bool gotStat = fd >= 0 ? fstat(fd, &st) == 0 : ::stat(path.c_str(), &st) == 0;
  // A FIFO is no disk file either: its failure reads better as a device's than as a drive's.
  if (gotStat && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    c.characterDevice = true;
    c.device = baseOf(path);
  }
}

FileInfo infoOf(const std::string &name, const std::string &path, const struct stat &st) {
  FileInfo info;
  info.name = name;
  info.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  info.mtime = st.st_mtime;
  info.regular = S_ISREG(st.st_mode);
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  tm t{};
  time_t mt = st.st_mtime;
  localtime_r(&mt, &t);
  info.dosDate = dosDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  info.dosTime = dosTime(t.tm_hour, t.tm_min, t.tm_sec);
  if (S_ISDIR(st.st_mode))
    info.attrib |= kDirectory;
  // Read-only when this user may not write it, or when nobody may (chmod a-w): the second is
  // what makes a file read-only for root as well, who may write anything.
  if (access(path.c_str(), W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    info.attrib |= kReadOnly;
  if (!name.empty() && name[0] == '.')
    info.attrib |= kHidden;
  return info;
}

class PosixFile : public File {
public:
  PosixFile(UniqueFd fd, std::string path, char drive, bool writable)
      : fd_(std::move(fd)), path_(std::move(path)), drive_(drive), writable_(writable) {}

  long read(void *buf, size_t n) override {
    if (!usable())
      return -1;
    ssize_t got;
    do
      got = ::read(fd_.get(), buf, n);
    while (got < 0 && errno == EINTR);
    if (got < 0)
      return failed(errno, false);
    return static_cast<long>(got);
  }

  long write(const void *buf, size_t n) override {
    if (!usable())
      return -1;
    const char *p = static_cast<const char *>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t put = ::write(fd_.get(), p + done, n - done);
      if (put < 0 && errno == EINTR)
        continue;
      if (put < 0) {
        int err = errno;
        if (done > 0 && (err == ENOSPC || err == EDQUOT)) {
          // DOS reports a full disk as a short write; keep the error for the caller to see.
          error_ = doserr::kDiskFull;
          return static_cast<long>(done);
        }
        return failed(err, true);
      }
      if (put == 0)
        break;
      done += static_cast<size_t>(put);
    }
    return static_cast<long>(done);
  }

  int64_t seek(int64_t offset, int whence) override {
    if (!usable())
      return -1;
    int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    off_t r = lseek(fd_.get(), offset, w);
    if (r < 0)
      return failed(errno, false);
    return r;
  }

  int64_t size() override {
    if (!usable())
      return -1;
    struct stat st {};
    if (fstat(fd_.get(), &st) != 0)
      return failed(errno, false);
    return st.st_size;
  }

  bool truncate(int64_t length) override {
    if (!usable())
      return false;
    if (ftruncate(fd_.get(), length) != 0)
      return failed(errno, true) == 0;
    return true;
  }

  bool lock(int64_t offset, int64_t length) override { return setLock(offset, length, true); }
  bool unlock(int64_t offset, int64_t length) override { return setLock(offset, length, false); }

  bool isCharacterDevice() override {
    struct stat st {};
    return usable() && fstat(fd_.get(), &st) == 0 && S_ISCHR(st.st_mode);
  }

  bool setTime(int64_t mtime) override {
    if (!usable())
      return false;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(mtime);
    times[1].tv_nsec = 0;
    if (futimens(fd_.get(), times) != 0)
      return failed(errno, true) == 0;
    return true;
  }

  bool setLocalTime(uint16_t date, uint16_t time) override {
    tm t{};
    t.tm_year = ((date >> 9) & 0x7f) + 80;
    t.tm_mon = std::clamp(((date >> 5) & 0x0f) - 1, 0, 11);
    t.tm_mday = std::clamp(date & 0x1f, 1, 31);
    t.tm_hour = (time >> 11) & 0x1f;
    t.tm_min = (time >> 5) & 0x3f;
    t.tm_sec = (time & 0x1f) * 2;
    t.tm_isdst = -1;
    time_t when = mktime(&t);
    return when != time_t(-1) && setTime(int64_t(when));
  }

  int close() override {
    if (!fd_) {
      error_ = doserr::kInvalidHandle;
      return error_;
    }
    int r = fd_.close();
    // Linux closes the descriptor even when close() reports an error (a delayed write failure).
    if (r != 0 && errno != EINTR) {
      failed(errno, true);
      return error_;
    }
    return doserr::kNone;
  }

  int error() const override { return error_; }
  const CriticalError &critical() const override { return critical_; }

private:
  bool usable() {
    if (fd_)
      return true;
    error_ = doserr::kInvalidHandle;
    return false;
  }

  // Records the failure and returns -1, the value read/write/seek report.
  long failed(int err, bool write) {
    error_ = dosCode(err, path_);
    if (error_ == doserr::kCritical)
      describeCritical(critical_, write, drive_, path_, fd_.get());
    else
      critical_ = CriticalError{};
    return -1;
  }

  bool setLock(int64_t offset, int64_t length, bool on) {
    if (!usable())
      return false;
    if (offset < 0 || length < 0) {
      error_ = doserr::kAccessDenied;
      return false;
    }
    // A length of 0 would mean "to the end of the file and beyond" to fcntl; DOS locks nothing.
    if (length == 0)
      return true;
    struct flock fl {};
    fl.l_type = static_cast<short>(!on ? F_UNLCK : writable_ ? F_WRLCK : F_RDLCK);
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    fl.l_pid = 0; // required for open-file-description locks
    if (fcntl(fd_.get(), F_OFD_SETLK, &fl) == 0)
      return true;
    int err = errno;
    error_ = (err == EAGAIN || err == EACCES) ? doserr::kLockViolation : dosCode(err, path_);
    return false;
  }

  UniqueFd fd_;
  std::string path_;
  char drive_;
  bool writable_;
  int error_ = doserr::kNone;
  CriticalError critical_;
};

// Moves src to dst in one step that never replaces a file at dst, whoever made it (another node
// between a check and the move): RENAME_NOREPLACE, or on a file system without it a second name
// made by link(), which refuses an existing one, and the first name removed. 0 or the errno.
int moveNoReplace(const std::string &src, const std::string &dst) {
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return errno;
  if (::link(src.c_str(), dst.c_str()) == 0) {
    ::unlink(src.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
    return errno;
  // Neither (a directory, or a file system without links): the plain move, after the check.
  struct stat st {};
  if (::lstat(dst.c_str(), &st) == 0)
    return EEXIST;
  return ::rename(src.c_str(), dst.c_str()) == 0 ? 0 : errno;
}

} // namespace

PosixDosFs::PosixDosFs(std::map<char, std::string> drives) {
  for (auto &[letter, dir] : drives)
    drives_[upper(letter)] = dir;
  char buf[4096];
  cwd_ = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
}

PosixDosFs::PosixDosFs(const std::string &currentDirectory, std::map<char, std::string> drives)
    : PosixDosFs(std::move(drives)) {
  if (!currentDirectory.empty() && currentDirectory[0] == '/')
    cwd_ = currentDirectory;
  else if (!currentDirectory.empty())
    cwd_ = joinPath(cwd_, currentDirectory);
  while (cwd_.size() > 1 && cwd_.back() == '/')
    cwd_.pop_back();
}

std::string PosixDosFs::driveRoot(char letter) const {
  letter = upper(letter);
  auto it = drives_.find(letter);
  std::string root;
  if (it != drives_.end()) {
    root = it->second;
  } else {
    std::string var = std::string("QKDRIVE_") + letter;
    const char *env = std::getenv(var.c_str());
    root = env != nullptr && *env != '\0' ? env : "/";
  }
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  return root;
}

std::string PosixDosFs::hostPath(const std::string &name) {
  std::string root = "/";
  std::string rest = name;
  std::string path = cwd_;
  if (hasDrivePrefix(name)) {
    // "X:name" and "X:\name" are both taken from the drive's root: each drive has no current
    // directory of its own here.
    root = driveRoot(name[0]);
    rest = name.substr(2);
    path = root;
  } else if (!name.empty() && isSeparator(name[0])) {
    path = root;
  }
  // Parts already resolved; ".." never climbs above the drive's root.
  bool missing = !pathExists(path);
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !isSeparator(rest[j]))
      ++j;
    std::string part = rest.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (path != root && path.size() > root.size())
        path = parentOf(path);
      missing = !pathExists(path);
      continue;
    }
    std::string found = missing ? part : findPart(path, part);
    path = joinPath(path, found);
    missing = missing || !pathExists(path);
  }
  return path;
}

bool PosixDosFs::fail(int err, const std::string &path, char drive, bool write) {
  error_ = dosCode(err, path);
  if (error_ == doserr::kCritical)
    describeCritical(critical_, write, drive, path, -1);
  else
    critical_ = CriticalError{};
  return false;
}

std::unique_ptr<File> PosixDosFs::openFlags(const std::string &name, int flags, bool write,
                                            Share share) {
  std::string path = hostPath(name);
  char drive = driveOf(name);
  // O_NONBLOCK keeps a FIFO or a serial device without carrier from holding the open; it is
  // cleared again at once so that reads and writes behave as on a file.
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
  if (!fd) {
    fail(errno, path, drive, write);
    return nullptr;
  }
  int fl = fcntl(fd.get(), F_GETFL);
  if (fl >= 0)
    fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
  struct stat st {};
  if (fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    fail(EISDIR, path, drive, write);
    return nullptr;
  }
  if (share != Share::Compat && share != Share::DenyNone) {
    int how = share == Share::DenyAll ? LOCK_EX : LOCK_SH;
    if (flock(fd.get(), how | LOCK_NB) != 0) {
      int err = errno;
      fail(err, path, drive, write);
      if (err == EWOULDBLOCK)
        error_ = doserr::kSharingViolation; // another open holds it: worth waiting for
      return nullptr;
    }
  }
  return std::make_unique<PosixFile>(std::move(fd), path, drive, (flags & O_ACCMODE) != O_RDONLY);
}

std::unique_ptr<File> PosixDosFs::open(const std::string &name, OpenMode mode, Share share) {
  int flags = mode == OpenMode::Read ? O_RDONLY : mode == OpenMode::Write ? O_WRONLY : O_RDWR;
  return openFlags(name, flags, mode != OpenMode::Read, share);
}

std::unique_ptr<File> PosixDosFs::create(const std::string &name) {
  return openFlags(name, O_CREAT | O_TRUNC | O_RDWR, true, Share::Compat);
}

std::unique_ptr<File> PosixDosFs::createNew(const std::string &name) {
  return openFlags(name, O_CREAT | O_EXCL | O_RDWR, true, Share::Compat);
}

bool PosixDosFs::exists(const std::string &name) {
  return pathExists(hostPath(name));
}

bool PosixDosFs::isDirectory(const std::string &name) {
  return isDir(hostPath(name));
}

bool PosixDosFs::stat(const std::string &name, FileInfo &info) {
  std::string path = hostPath(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return fail(errno, path, driveOf(name), false);
  info = infoOf(baseOf(path), path, st);
  return true;
}

bool PosixDosFs::isLink(const std::string &name) {
  struct stat st {};
  return lstat(hostPath(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string PosixDosFs::canonicalPath(const std::string &name) {
  std::string path = hostPath(name);
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

bool PosixDosFs::remove(const std::string &name) {
  std::string path = hostPath(name);
  if (isDir(path))
    return fail(EACCES, path, driveOf(name), true); // DOS deletes only files
  if (unlink(path.c_str()) != 0)
    return fail(errno, path, driveOf(name), true);
  return true;
}

bool PosixDosFs::rename(const std::string &from, const std::string &to) {
  std::string src = hostPath(from);
  std::string dst = hostPath(to);
  struct stat s {
  }, d{};
  if (::stat(src.c_str(), &s) != 0)
    return fail(errno, src, driveOf(from), true);
  if (::stat(dst.c_str(), &d) == 0) {
    if (s.st_dev != d.st_dev || s.st_ino != d.st_ino)
      return fail(EACCES, dst, driveOf(to), true); // DOS never renames over another file
    // The same file under another case: give it the spelling asked for.
    std::string given = to;
    size_t cut = given.find_last_of("/\\:");
    dst = joinPath(parentOf(dst), cut == std::string::npos ? given : given.substr(cut + 1));
    if (::rename(src.c_str(), dst.c_str()) != 0)
      return fail(errno, dst, driveOf(to), true);
    return true;
  }
  // The check above gives the usual answer; the move itself refuses a file made since.
  if (int err = moveNoReplace(src, dst))
    return fail(err == EEXIST ? EACCES : err, dst, driveOf(to), true);
  return true;
}

bool PosixDosFs::replace(const std::string &from, const std::string &to) {
  std::string src = hostPath(from);
  std::string dst = hostPath(to);
  if (::rename(src.c_str(), dst.c_str()) != 0)
    return fail(errno, dst, driveOf(to), true);
  return true;
}

bool PosixDosFs::makeDirectory(const std::string &name) {
  std::string path = hostPath(name);
  if (mkdir(path.c_str(), 0755) != 0)
    return fail(errno == EEXIST ? EACCES : errno, path, driveOf(name), true);
  return true;
}

bool PosixDosFs::removeDirectory(const std::string &name) {
  std::string path = hostPath(name);
  if (rmdir(path.c_str()) != 0)
    return fail(errno, path, driveOf(name), true);
  return true;
}

std::vector<FileInfo> PosixDosFs::find(const std::string &pattern, bool withDirectories) {
  std::vector<FileInfo> out;
  size_t cut = pattern.find_last_of("/\\:");
  std::string dirName = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  std::string filePattern = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  if (filePattern.empty())
    filePattern = "*.*";
  std::string dir = dirName.empty() ? cwd_ : hostPath(dirName);
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) {
    fail(errno == ENOENT ? ENOTDIR : errno, dir, driveOf(pattern), false);
    return out;
  }
  while (dirent *e = readdir(d)) {
    std::string entry = e->d_name;
    if (entry.empty() || entry[0] == '.' || !matchDosPattern(filePattern, entry))
      continue;
    std::string path = joinPath(dir, entry);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0)
      continue; // gone since readdir
    if (S_ISDIR(st.st_mode) && !withDirectories)
      continue;
    out.push_back(infoOf(entry, path, st));
  }
  closedir(d);
  std::sort(out.begin(), out.end(),
            [](const FileInfo &a, const FileInfo &b) { return a.name < b.name; });
  if (out.empty()) {
    error_ = doserr::kNoMoreFiles;
    critical_ = CriticalError{};
  }
  return out;
}

int64_t PosixDosFs::freeSpace(const std::string &name) {
  std::string path = hostPath(name);
  // The name may be a file not yet written: ask about the nearest directory that exists.
  while (!pathExists(path) && path != "/")
    path = parentOf(path);
  struct statvfs vfs {};
  if (statvfs(path.c_str(), &vfs) != 0) {
    fail(errno, path, driveOf(name), false);
    return -1;
  }
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

bool PosixDosFs::changeDirectory(const std::string &name) {
  if (name.empty())
    return true;
  std::string path = hostPath(name);
  if (!isDir(path))
    return fail(ENOTDIR, path, driveOf(name), false);
  cwd_ = path;
  return true;
}

} // namespace platform
