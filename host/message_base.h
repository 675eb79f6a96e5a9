// The messages of one message area: MESSAGE.CTL, fixed 128-byte records (record 0 the control
// record, record i the header of message i + base), and one text file a message,
// QKMSGS\nnnnn.MSG, plain lines ended by LF. Headers are locked while a message is stored or
// deleted, whether or not the area is shared, and a text file is only ever created new, so two
// nodes saving at once never give out one number twice nor write over each other's text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Clock;
class DosFs;
class File;
} // namespace platform

namespace host {

struct MessageHeader {
  static constexpr size_t kSize = 128;
  enum Kind : uint8_t { kOrdinary = 0, kPrivate = 1, kNoKill = 2, kRecurring = 3 };

  bool deleted = false;
  std::string from, to, subject; // at most 30 characters each
  std::string date;              // the date text, at most 8 characters
  uint16_t destNet = 0, destNode = 0;
  std::string time; // HH:MM
  uint8_t weekday = 0;
  uint8_t kind = kOrdinary;
  uint8_t flags = 0; // low nibble: received; high nibble 1 mailed, 2 local
  std::array<uint16_t, 3> replies{};
  uint16_t repliesTo = 0;

  static MessageHeader decode(const uint8_t *bytes);
  void encode(uint8_t *bytes) const;
};

class MessageBase {
public:
  MessageBase(platform::DosFs &fs, platform::Clock &clock, bool shared);
  ~MessageBase();

  // Opens the area's MESSAGE.CTL (made with its control record when missing) and its QKMSGS
  // directory (made when missing). date and time give the control record of a new file.
  bool open(const std::string &areaDirectory, const std::string &date, const std::string &time);
  void close();

  // The highest number a message may have: a last-read pointer above it reads as 0, so a
  // message past it could never be marked read. An area that reaches it stores no more.
  static constexpr long kMaxNumber = 65280;
  // What store() returns when the text file cannot be made, and when the area is full.
  static constexpr long kNotStored = -1;
  static constexpr long kAreaFull = -2;

  // The number of the first message and one past the last.
  uint16_t base();
  long nextNumber();
  bool readHeader(long number, MessageHeader &h);
  bool writeHeader(long number, const MessageHeader &h);
  // Stores a new message: its text file first (each line cleaned, see message_text.h), then its
  // header. Returns its number, kNotStored when the text file cannot be made or the area cannot
  // be locked, or kAreaFull past kMaxNumber (nothing is written then).
  long store(MessageHeader h, const std::vector<std::string> &lines);
  // Deletes message n: its header is marked, its text file removed, and the reply chain mended
  // (the message it answered forgets it; its answers point to that message instead).
  bool remove(long number);
  // Whether the text of message n holds the text, in any letter case.
  bool findText(long number, const std::string &text);
  // The text file's name: "QKMSGS\" and five digits.
  std::string textPath(long number) const;

private:
  bool mendControl(const uint8_t *fresh);
  bool lockControl();
  void unlockControl();

  platform::DosFs &fs_;
  platform::Clock &clock_;
  bool shared_;
  std::string dir_;
  std::unique_ptr<platform::File> ctl_;
};

} // namespace host
