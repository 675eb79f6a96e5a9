// USER.CTL through the keyed-file engine: a caller's record by name, a new caller's record with
// the next caller number (taken from the header and written back there under the table's lock,
// so two nodes never give out one number), and writing a record back.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/keyed_file.h"
#include "host/user_record.h"

namespace host {

class UserFile {
public:
  static constexpr size_t kLastCallerNumber = 150; // in the header record

  UserFile(platform::DosFs &fs, platform::Clock &clock, std::string directory, bool shared);

  // Opens USER.CTL, making the table when it does not exist yet.
  bool open();
  void close() { table_.close(); }
  bool isOpen() const { return table_.isOpen(); }

  struct Found {
    long number; // the record's place in USER.CTL
    UserRecord record;
  };
  std::optional<Found> find(const std::string &name);
  // Stores a new caller's record with the next caller number (written into the record).
  // Returns the record number, or -1 when the name is taken or the table refuses it.
  long add(UserRecord &record);
  bool write(long number, const UserRecord &record);
  // Reads the record again under the lock, lets change alter it and writes it back, so what
  // another node wrote meanwhile is kept.
  bool change(long number, const std::function<void(UserRecord &)> &change);

  KeyedFile &table() { return table_; }

private:
  KeyedFile table_;
};

} // namespace host
