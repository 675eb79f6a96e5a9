// PID_FILE.BBS: one 320-byte record per node at LN * 320, its fields NUL-terminated and
// zero-padded. Every update locks its record, reads it, changes it and writes it back; the ten
// zero records of a new file are written under a lock and only past the file's end, so they
// never wipe a record another node wrote first.
#include "core/node_status.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/services.h"
#include "core/settings.h"
#include "platform/dos_fs.h"

namespace core {

namespace {

constexpr const char *kFileName = "PID_FILE.BBS";
constexpr const char *kCannotAccess = "Cannot Access: PID_FILE.BBS";
constexpr const char *kProgramName = "QK Kivra";
constexpr int kLockTries = 600; // 50 ms apart: about 30 seconds
constexpr int kLockPauseMs = 50;

using Record = std::array<uint8_t, NodeStatus::kRecordSize>;

// Record layout: offset and width of each field.
struct Field {
  int offset, width;
};
constexpr Field kNodeName{2, 20}, kProgram{22, 14}, kStatusText{36, 32}, kParty{68, 32},
    kMessagePath{100, 64}, kFilePath{164, 156};

void putText(Record &r, Field f, const std::string &text) {
  size_t n = std::min(text.size(), size_t(f.width - 1));
  std::memset(r.data() + f.offset, 0, size_t(f.width));
  std::memcpy(r.data() + f.offset, text.data(), n);
}

// Lock a byte range, waiting while another node holds it; false after about 30 seconds.
bool lockRange(Services &services, platform::File &file, int64_t offset, int64_t length) {
  for (int i = 0; i < kLockTries; ++i) {
    if (file.lock(offset, length))
      return true;
    services.delayMs(kLockPauseMs);
  }
  return false;
}

} // namespace

NodeStatus::NodeStatus(const Settings &settings, Services &services)
    : settings_(settings), services_(services) {}

NodeStatus::~NodeStatus() {
  close();
}

std::string NodeStatus::path() const {
  return settings_.LR + "\\" + kFileName;
}

void NodeStatus::close() {
  if (file_) {
    file_->close();
    file_.reset();
  }
}

void NodeStatus::write(int16_t code, const std::string &text, bool create) {
  if (settings_.LR.empty())
    return;
  platform::DosFs &fs = services_.fs();
  const int64_t fileSize = int64_t(kRecordSize) * kInitialRecords;

  if (!file_) {
    std::string name = path();
    file_ = fs.open(name, platform::OpenMode::ReadWrite, platform::Share::DenyNone);
    if (!file_) {
      int err = fs.error();
      bool missing =
          err == platform::doserr::kFileNotFound || err == platform::doserr::kPathNotFound;
      if (missing && !create)
        return; // recording a state never creates the file
      if (!missing)
        services_.fatalExit(kCannotAccess);
      file_ = fs.createNew(name);
      if (file_) {
        if (!lockRange(services_, *file_, 0, fileSize))
          services_.fatalExit(kCannotAccess);
        int64_t size = file_->size();
        if (size >= 0 && size < fileSize) {
          std::string zeros(size_t(fileSize - size), '\0');
          file_->seek(size, 0);
          file_->write(zeros.data(), zeros.size());
        }
        file_->unlock(0, fileSize);
      } else if (fs.error() == platform::doserr::kFileExists) {
        // Another node created it a moment ago; it writes the zero records.
        file_ = fs.open(name, platform::OpenMode::ReadWrite, platform::Share::DenyNone);
      }
      if (!file_)
        services_.fatalExit(kCannotAccess);
    }
  }

  if (settings_.LN < 0)
    services_.fatalExit(kCannotAccess);
  const int64_t offset = int64_t(settings_.LN) * kRecordSize;
  if (!lockRange(services_, *file_, offset, kRecordSize))
    services_.fatalExit(kCannotAccess);

  Record record{};
  if (file_->seek(offset, 0) < 0 || file_->read(record.data(), record.size()) < 0) {
    file_->unlock(offset, kRecordSize);
    services_.fatalExit(kCannotAccess);
  }
  uint16_t word = uint16_t(code);
  record[0] = uint8_t(word & 0xFF);
  record[1] = uint8_t(word >> 8);
  putText(record, kNodeName, settings_.LD);
  putText(record, kProgram, kProgramName);
  putText(record, kStatusText, text);
  putText(record, kParty, partyName);
  putText(record, kMessagePath, messagePath);
  putText(record, kFilePath, fileSectionPath);
  // A record past the end of the file simply extends it.
  bool written = file_->seek(offset, 0) >= 0 &&
                 file_->write(record.data(), record.size()) == long(record.size());
  file_->unlock(offset, kRecordSize);
  if (!written)
    services_.fatalExit(kCannotAccess);
}

} // namespace core
