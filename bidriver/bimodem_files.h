// What the driver reads and writes: the tokens of the transfer description TWOWAY.BBS, the few
// fields of the bidirectional program's BIMODEM.CFG, and its path list BIMODEM.PTH. Everything
// here is pure: bytes in, bytes out; the driver does the file work. Fields are blank-padded and
// a token longer than its field is cut to the field's length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bidriver {

// TWOWAY.BBS: how much of it is read, and the longest each token may be.
inline constexpr size_t kTwowayMax = 3120;
inline constexpr size_t kModeMax = 31;
inline constexpr size_t kPathMax = 80;

// BIMODEM.CFG: the offsets written, and the length a configuration must have to hold them.
inline constexpr int64_t kCfgTimeOffset = 0;   // 0, 0, minutes, hours
inline constexpr int64_t kCfgFlagsOffset = 37; // OR kCfgFlagBits
inline constexpr int64_t kCfgSendOffset = 41;
inline constexpr int64_t kCfgRecvOffset = 121;
inline constexpr int64_t kCfgLogOffset = 201;
inline constexpr size_t kCfgFieldWidth = 80;
inline constexpr int64_t kCfgMinSize = kCfgLogOffset + kCfgFieldWidth; // 281
inline constexpr uint8_t kCfgFlagBits = 0x60;

// BIMODEM.PTH: one record per file to send.
inline constexpr size_t kPthRecordSize = 248;

// Transfer lengths in minutes. A HOST length is kept to what the two time bytes can say.
inline constexpr int kTermMinutes = 720;
inline constexpr int kOtherMinutes = 120;
inline constexpr int kMaxMinutes = 255 * 60 + 59;

// The transfer description as read: the mode token (up to kModeMax characters), the send and
// receive paths and the file tokens (each up to kPathMax). Missing tokens are empty.
struct Twoway {
  std::string modeToken;
  std::string sendPath;
  std::string recvPath;
  std::vector<std::string> files;
};

// Splits the bytes into tokens at every byte of value 32 or less and cuts each to its field.
Twoway parseTwoway(std::string_view bytes);

// The mode word: the first four characters of the mode token.
std::string modeWord(const Twoway &t);

// Minutes of transfer: 720 for TERM, the number from the sixth character on for HOST (digits
// only, an optional sign; nothing readable is 0; kept within 0..kMaxMinutes), 120 otherwise.
int transferMinutes(const Twoway &t);

// The four bytes at offset 0: 0, 0, minutes mod 60, minutes div 60.
std::array<uint8_t, 4> timeBytes(int minutes);

// text cut or blank-padded to width.
std::string padField(std::string_view text, size_t width);

// One BIMODEM.PTH record: "U" and seven blanks, the name blank-padded to 80, then 160 blanks.
std::string pthRecord(std::string_view file);

// The directory argument with its trailing separator: a backslash is added unless it already
// ends in one (or in "/", which separates as well on Linux). Its case is kept.
std::string normaliseBipath(std::string path);

// The first line written back into TWOWAY.BBS, naming the log the calling program reads later.
std::string logLine(const std::string &bipath);

} // namespace bidriver
