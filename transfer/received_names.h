// The one rule for the name of a file that comes from elsewhere: a block protocol's sender, an
// external protocol's program (its files moved out of QK$WORK$), the Zmodem auto-start, a
// caller's upload. A file never lands under a name the program would later run or read as its
// own in a directory where it looks such files up, so a far end cannot plant a batch file, a
// door runner or settings that run or act without a key pressed.
#pragma once

#include <string>
#include <vector>

namespace core {
class Services;
struct Settings;
} // namespace core
namespace platform {
class DosFs;
}

namespace transfer {

// The names refused everywhere, by name alone (any case, any directory): what a far end may
// never write and host mode never offers. The host's own user and message files go here.
inline constexpr const char *kRefusedNames[] = {"QKPASSWD.BBS", "QK.LOG", "USER.CTL",
                                                "MESSAGE.CTL", "QKNET.LOG"};
// Refused by the start of the name and an extension anywhere after it: ANSWER*.BBS, the
// questionnaire answers.
struct RefusedStem {
  const char *stem, *extension;
};
inline constexpr RefusedStem kRefusedStems[] = {{"ANSWER", ".BBS"}};
// What DOS would have opened as a device, whatever the extension.
inline constexpr const char *kDosDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                              "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

// True when the name part of path (after its last "\", "/" or ":") is one of the tables'.
bool isRefusedName(const std::string &path);
// The same, or path opens as a character device.
bool isRefusedName(platform::DosFs &fs, const std::string &path);

// Names (no directory, any case) the program runs or reads as its own: every .BAT, the door
// runner DOOR.EXE and QK1501A.EXE, QKDOOR.DAT, CISB.COM, QK.CNF, the .KEY and .MAC macro files,
// .DIR phone directories, .SCR scripts, the host's .BBS and .CBS display files and its .CTL,
// .IDX, .NDX and .BAK keyed files; and, without an extension, the names it runs bare (an
// external entry's batch name such as JMTX, CISB).
bool isProgramFileName(const std::string &name, const std::vector<std::string> &bareNames);

class ReceivedNames {
public:
  // Notes the directories in which the program finds what it runs and reads: the home
  // directory, the directory it works in (the current one now: build this before changing into
  // the download directory), the upload directory (sends run from there) and the phone
  // directory and script paths.
  ReceivedNames(core::Services &services, const core::Settings &settings);

  // True when a received file may not be written at path (the directory part says where it
  // lands, the rest is the name): one of the names refused everywhere (the password, log, user
  // and message files, questionnaire answers, DOS devices), or a program file name in one of
  // the noted directories.
  bool refused(const std::string &path) const;

  const std::vector<std::string> &directories() const { return directories_; }

private:
  platform::DosFs *fs_;
  std::vector<std::string> directories_; // canonical Linux paths
  std::vector<std::string> bareNames_;   // upper case
  std::string canonical(const std::string &dosDirectory) const;
};

// The message shown and logged for a refused name: "Refused name %s".
std::string refusedNameText(const std::string &name);

} // namespace transfer
