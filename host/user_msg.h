// A caller's place in one message area: his record in the area's USER_MSG.CTL (16 bytes, keyed
// by his caller number and hashed by his name): un-joined flag, last message read, highest seen
// in a scan, caller number, hash, and the flag of an application that awaits the sysop. Each
// operation opens the table, locks it while it reads and writes, and closes it again, so that
// a caller on two nodes, or two callers, never write over each other's records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Clock;
class DosFs;
} // namespace platform

namespace host {

struct MessagePointer {
  static constexpr size_t kSize = 16;
  static constexpr uint16_t kMaxNumber = 65280; // a number above it reads as 0

  bool left = false;     // un-joined (the record's deleted flag)
  uint16_t lastRead = 0; // the last message read
  uint16_t highest = 0;  // the highest number seen in a scan
  int32_t caller = 0;
  uint16_t hash = 0;
  bool notAuthorised = false; // an application to a restricted area awaits the sysop

  static MessagePointer decode(const std::vector<uint8_t> &bytes);
  std::vector<uint8_t> encode() const;
};

class MessagePointers {
public:
  // directory: the message area's; the table is made there when a record is first added.
  MessagePointers(platform::DosFs &fs, platform::Clock &clock, std::string directory);

  // The caller's record, un-joined or not; none when he has never had one here (or the table
  // cannot be read).
  std::optional<MessagePointer> find(int32_t caller, uint16_t hash);
  // A new record for him, taking the place of an un-joined one; false when a record that is
  // not un-joined is there already or the table refuses it.
  bool add(const MessagePointer &p);
  // His last read and highest seen as the reading left them, into the record as it is now
  // (what another node changed in its flags stays). False when he has no record.
  bool save(int32_t caller, uint16_t hash, uint16_t lastRead, uint16_t highest);
  // Marks his record un-joined (left) or joined again.
  bool setLeft(int32_t caller, uint16_t hash, bool left);

private:
  // create: a missing table is made (where a record is added; a look-up leaves none behind).
  template <typename F> bool withTable(bool create, F &&f);

  platform::DosFs &fs_;
  platform::Clock &clock_;
  std::string directory_;
};

} // namespace host
