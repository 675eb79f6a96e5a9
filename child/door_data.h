// What crosses a door-runner restart: QKDOOR.DAT in the home directory (25 CR LF lines, the last
// one a flags line of fixed columns) and the six-letter state code on the door runner's command
// line. Writing keeps every column where it belongs whatever the values; reading takes what a
// short, long or damaged file gives (lines cut at 80 characters, missing fields as zero).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core {
class Services;
}

namespace child {

inline constexpr const char *kDoorDataFile = "QKDOOR.DAT";
inline constexpr size_t kDoorLineMax = 80;

// Line 25, column by column.
struct DoorFlags {
  char accessLevel = ' '; // column 0
  // Columns 1-10.
  bool ansi = false, noPrivateMessages = false, netMail = false, privateArea = false,
       readOnlyArea = false, offHook = false, terminateAfterCaller = false, online = false,
       quiet = false, stripBit7 = false;
  int counter1 = 0, counter2 = 0; // columns 11 and 12, stored + 32
  long bytesSent = 0;             // columns 13-20
  long bytesReceived = 0;         // columns 22-29
  // Columns 31-41.
  bool nonStop = false, switchE = false, switchD = false, switchL = false, switchS = false,
       restartExit = false, newCaller = false, optionS = false, pagedSysop = false,
       mailCheckOff = false, mailCheckDefault = false;
  int classCode = 0;       // column 42, stored + 32
  int counter3 = 0;        // column 43, stored + 32
  int alarmPitch = 660;    // columns 44-47
  int ringBackMode = 0;    // column 49
  int ringBackLow = 0;     // columns 50-52
  int ringBackHigh = 0;    // columns 54-56
  int ringsToAnswer = 0;   // columns 58-60
  int inactivityLimit = 0; // columns 62-64, minutes
};

struct DoorData {
  std::string commandLine;                  // 1
  std::string upSince;                      // 2
  std::string cityState;                    // 3
  std::string callerName;                   // 4
  std::string logonTime;                    // 5
  std::string allowance;                    // 6, HH:MM
  std::string connectTime;                  // 7
  std::string sessionDate;                  // 8
  int hostCalls = 0;                        // 9
  int crashMailRuns = 0;                    // 10
  int statusCounter = 0;                    // 11: the status line's capture count
  std::string messageDirectory;             // 12
  std::string fileDirectory;                // 13
  std::string uploadDirectory;              // 14
  std::string authorisations;               // 15
  std::array<std::string, 9> terminalTexts; // 16-24: the dialing and transfer state
  DoorFlags flags;                          // 25
};

std::string formatFlags(const DoorFlags &flags);
DoorFlags parseFlags(const std::string &line);

// The whole file's text, CR LF after every line; a CR or LF inside a value becomes a blank so
// that no value can shift the lines after it.
std::string formatDoorData(const DoorData &data);
// False when the file cannot be written (the message has been given).
bool writeDoorData(core::Services &services, const std::string &path, const DoorData &data);
// Nothing when the file is missing or cannot be read.
std::optional<DoorData> readDoorData(core::Services &services, const std::string &path);

// The terminal-side lines hold comma-separated fields: at most `fields` (one or more) of them,
// the last one taking the rest of the line (commas included).
std::vector<std::string> splitFields(const std::string &line, size_t fields);
// A field of up to nine decimal digits as its number; -1 for anything else.
long decimalField(const std::string &text);

// The state code of the door runner's command line.
struct StateCode {
  bool hostMode = false;
  bool cableMode = false;
  bool logPrinter = false;
  int kind = 0;
  int captureState = 0;
  bool callerOnline = false;
};
std::string formatStateCode(const StateCode &code);
// From the restart letters of -E (at least six; shorter ones read as 'A').
StateCode parseStateCode(const std::string &letters);

} // namespace child
