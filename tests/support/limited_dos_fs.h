// A DosFs on real files with three faults to switch on: a disk that fills up after a given number
// of bytes (writes past it come back short with the disk-full error, as DOS reports them), files
// that may only be read (opening one for writing is refused with access denied, as it is for
// everyone but root on Linux), and reads that fail (a bad sector). Two more pass with time, as
// another node's hold on a shared file does: the next creates that fail with a sharing violation,
// and the next reads or writes of open files that fail with a lock violation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/posix/posix_dos_fs.h"

class LimitedDosFs : public platform::DosFs {
public:
  LimitedDosFs() = default;
  // Starting in that Linux directory (a test's temporary directory).
  explicit LimitedDosFs(const std::string &currentDirectory) : fs_(currentDirectory) {}

  int64_t bytesLeft = -1;     // bytes the disk still takes; -1: no limit
  bool readOnlyFiles = false; // existing files open for reading only
  bool readsFail = false;     // every read of an open file fails
  int createFailures = 0;     // the next that many creates fail
  int ioFailures = 0;         // the next that many reads and writes fail

  std::string hostPath(const std::string &n) override { return fs_.hostPath(n); }
  std::unique_ptr<platform::File> open(const std::string &n, platform::OpenMode mode,
                                       platform::Share share = platform::Share::Compat) override {
    if (readOnlyFiles && mode != platform::OpenMode::Read) {
      error_ = platform::doserr::kAccessDenied;
      return nullptr;
    }
    return wrap(fs_.open(n, mode, share));
  }
  std::unique_ptr<platform::File> create(const std::string &n) override {
    return refusedCreate() ? nullptr : wrap(fs_.create(n));
  }
  std::unique_ptr<platform::File> createNew(const std::string &n) override {
    return refusedCreate() ? nullptr : wrap(fs_.createNew(n));
  }
  bool exists(const std::string &n) override { return fs_.exists(n); }
  bool isDirectory(const std::string &n) override { return fs_.isDirectory(n); }
  bool stat(const std::string &n, platform::FileInfo &i) override { return fs_.stat(n, i); }
  bool isLink(const std::string &n) override { return fs_.isLink(n); }
  std::string canonicalPath(const std::string &n) override { return fs_.canonicalPath(n); }
  bool remove(const std::string &n) override { return fs_.remove(n); }
  bool rename(const std::string &a, const std::string &b) override { return fs_.rename(a, b); }
  bool replace(const std::string &a, const std::string &b) override { return fs_.replace(a, b); }
  bool makeDirectory(const std::string &n) override { return fs_.makeDirectory(n); }
  bool removeDirectory(const std::string &n) override { return fs_.removeDirectory(n); }
  std::vector<platform::FileInfo> find(const std::string &p, bool dirs = false) override {
    return fs_.find(p, dirs);
  }
  int64_t freeSpace(const std::string &n) override {
    return bytesLeft >= 0 ? bytesLeft : fs_.freeSpace(n);
  }
  std::string currentDirectory() override { return fs_.currentDirectory(); }
  bool changeDirectory(const std::string &n) override { return fs_.changeDirectory(n); }
  int error() const override { return error_ ? error_ : fs_.error(); }
  const platform::CriticalError &critical() const override { return fs_.critical(); }

private:
  class LimitedFile : public platform::File {
  public:
    LimitedFile(std::unique_ptr<platform::File> f, LimitedDosFs &owner)
        : f_(std::move(f)), owner_(owner) {}
    long read(void *b, size_t n) override {
      if (held())
        return -1;
      return owner_.readsFail ? -1 : f_->read(b, n);
    }
    long write(const void *b, size_t n) override {
      if (held())
        return -1;
      if (owner_.bytesLeft >= 0 && int64_t(n) > owner_.bytesLeft) {
        n = size_t(owner_.bytesLeft);
        full_ = true;
      }
      long put = n > 0 ? f_->write(b, n) : 0;
      if (owner_.bytesLeft >= 0 && put > 0)
        owner_.bytesLeft -= put;
      return put;
    }
    int64_t seek(int64_t o, int w) override { return f_->seek(o, w); }
    int64_t size() override { return f_->size(); }
    bool truncate(int64_t l) override { return f_->truncate(l); }
    bool lock(int64_t o, int64_t l) override { return f_->lock(o, l); }
    bool unlock(int64_t o, int64_t l) override { return f_->unlock(o, l); }
    bool isCharacterDevice() override { return f_->isCharacterDevice(); }
    bool setTime(int64_t t) override { return f_->setTime(t); }
    bool setLocalTime(uint16_t d, uint16_t t) override { return f_->setLocalTime(d, t); }
    int close() override { return f_->close(); }
    int error() const override {
      if (locked_)
        return platform::doserr::kLockViolation;
      return full_ ? platform::doserr::kDiskFull : f_->error();
    }
    const platform::CriticalError &critical() const override { return f_->critical(); }

  private:
    bool held() {
      locked_ = owner_.ioFailures > 0;
      if (locked_)
        --owner_.ioFailures;
      return locked_;
    }
    std::unique_ptr<platform::File> f_;
    LimitedDosFs &owner_;
    bool full_ = false;
    bool locked_ = false;
  };

  bool refusedCreate() {
    if (createFailures <= 0)
      return false;
    --createFailures;
    error_ = platform::doserr::kSharingViolation;
    return true;
  }

  std::unique_ptr<platform::File> wrap(std::unique_ptr<platform::File> f) {
    error_ = 0;
    if (!f)
      return nullptr;
    return std::make_unique<LimitedFile>(std::move(f), *this);
  }

  platform::PosixDosFs fs_;
  int error_ = 0;
};
