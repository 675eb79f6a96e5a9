// The user table's operations that span several keyed-file calls hold the table's lock for the
// whole of them.
#include "host/user_file.h"

#include "platform/dos_fs.h"

namespace host {

UserFile::UserFile(platform::DosFs &fs, platform::Clock &clock, std::string directory, bool shared)
    : table_(fs, clock, kUserTable, std::move(directory), shared) {}

bool UserFile::open() {
  if (table_.open())
    return true;
  // Only a table that is not there at all is made new: a damaged one is left for the sysop.
  return table_.error() == platform::doserr::kFileNotFound && table_.create() && table_.open();
}

std::optional<UserFile::Found> UserFile::find(const std::string &name) {
  KeyedFile::Record r;
  if (table_.find(name, r) != 0)
    return std::nullopt;
  return Found{table_.foundRecord(), UserRecord(std::move(r))};
}

long UserFile::add(UserRecord &record) {
  if (!table_.lock())
    return -1;
  long number = -1;
  KeyedFile::Record header;
  if (table_.readHeader(header)) {
    UserRecord h(header);
    const int32_t next = h.callerNumber() + 1;
    record.setCallerNumber(next);
    record.setWord(UserRecord::kKeyHash, keyHash(record.text(UserRecord::kName)));
    number = table_.insert(record.bytes);
    if (number > 0) {
      h.setCallerNumber(next);
      KeyedFile::Record out = h.bytes;
      if (!table_.writeHeader(out))
        number = -1;
    }
  }
  table_.unlock();
  return number;
}

bool UserFile::write(long number, const UserRecord &record) {
  return table_.update(number, record.bytes);
}

bool UserFile::change(long number, const std::function<void(UserRecord &)> &change) {
  if (!table_.lock())
    return false;
  bool ok = false;
  KeyedFile::Record r;
  if (table_.readAt(number, r)) {
    UserRecord record(std::move(r));
    change(record);
    ok = table_.update(number, record.bytes);
  }
  table_.unlock();
  return ok;
}

} // namespace host
