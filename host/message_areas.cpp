// The message areas of a call: the list in QKMDIR.BBS, joining and leaving areas, the walk over
// every joined area, and the caller's last-read number in each, kept in the area's USER_MSG.CTL.
// The number read in an area goes back into his record whenever a reading ends, when he moves
// to another area and at logoff, each time under the table's lock.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "host/caller.h"
#include "host/keyed_file.h"
#include "host/markup.h"
#include "host/messages.h"
#include "host/user_msg.h"
#include "platform/dos_fs.h"

namespace host {

namespace {

constexpr size_t kMaxListFile = 1 << 20;
// Lines of the area list between two pauses.
constexpr int kListPause = 22;

// Puts a path into the one form in which two spellings of a directory compare equal: "C:\Msgs\"
// and "c:/msgs" both become "C:/MSGS". A lone "/" keeps its slash. The result is for comparing,
// not for opening files.
std::string areaKey(std::string path) {
  for (char &c : path)
    c = c == '\\' ? '/' : char(std::toupper(static_cast<unsigned char>(c)));
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

MessageArea fromList(const Area &a) {
  MessageArea m;
  m.path = a.line.path;
  m.name = areaName(a);
  m.description = a.line.description;
  m.netMail = a.line.netMail;
  m.noPrivate = a.line.noPrivate;
  m.privateOnly = a.line.privateOnly;
  m.readOnly = a.line.readOnly;
  m.restricted = a.line.restricted;
  m.listed = true;
  return m;
}

} // namespace

bool Messages::sameArea(const std::string &a, const std::string &b) const {
  return areaKey(a) == areaKey(b);
}

// Reads the list afresh at each call and keeps what visibleAreas allows for the reader's level.
// The numbers a caller sees and types are places in this filtered list, so they can differ between
// callers. No list, or one that cannot be opened, gives an empty result.
std::vector<MessageArea> Messages::listedAreas() {
  std::vector<MessageArea> out;
  if (areaList.empty())
    return out;
  std::unique_ptr<platform::File> f =
      fs_.open(areaList, platform::OpenMode::Read, platform::Share::DenyNone);
  if (!f)
    return out;
  std::string text;
  char block[4096];
  long got;
  // The size is checked before each read, so the text can pass the limit by less than one block.
  while (text.size() < kMaxListFile && (got = f->read(block, sizeof block)) > 0)
    text.append(block, size_t(got));
  f->close();
  for (const Area &a : visibleAreas(text, reader.level, reader.sysop))
    out.push_back(fromList(a));
  return out;
}

// An area missing from the list leaves the current name and description as they were.
void Messages::refreshAreaName() {
  for (const MessageArea &a : listedAreas())
    if (sameArea(a.path, area.path)) {
      area.name = a.name;
      area.description = a.description;
      area.listed = true;
      return;
    }
}

// Sets both numbers from the record in the current area. With no record, or one marked as left,
// they start at 0, so nothing of the previous area's numbers stays behind.
void Messages::loadPointer() {
  MessagePointers pointers(fs_, clock_, area.path);
  const std::optional<MessagePointer> p = pointers.find(reader.number, keyHash(reader.name));
  lastRead = p && !p->left ? p->lastRead : 0;
  highestSeen = p && !p->left ? p->highest : 0;
}

// Writes to whatever area is current, so it has to run before area is changed or the two numbers
// are reloaded. A reader without a number has no record to write.
void Messages::savePointer() {
  if (reader.number == 0 || area.path.empty())
    return;
  MessagePointers pointers(fs_, clock_, area.path);
  // The clamp comes before the narrowing to 16 bits: without it 65537 would be stored as 1.
  pointers.save(reader.number, keyHash(reader.name),
                uint16_t(std::clamp(lastRead, 0L, long(MessagePointer::kMaxNumber))),
                uint16_t(std::clamp(highestSeen, 0L, long(MessagePointer::kMaxNumber))));
}

void Messages::logon() {
  area = defaultArea;
  // The listed entry is preferred to the configured one because it carries the name and the flags
  // of the list.
  for (const MessageArea &a : listedAreas())
    if (sameArea(a.path, defaultArea.path)) {
      area = a;
      break;
    }
  // The default area is every caller's: his record there is made, or taken back, at once.
  MessagePointers pointers(fs_, clock_, area.path);
  const uint16_t hash = keyHash(reader.name);
  const std::optional<MessagePointer> p = pointers.find(reader.number, hash);
  if (!p) {
    MessagePointer fresh;
    fresh.caller = reader.number;
    fresh.hash = hash;
    pointers.add(fresh);
  } else if (p->left) {
    pointers.setLeft(reader.number, hash, false);
  }
  // Comes last, so that it reads the record just made or taken back.
  loadPointer();
}

void Messages::logoff() {
  savePointer();
  base_.close();
}

// An application the sysop has not yet approved does not count as joined, except for the sysop
// himself. Nor does an area whose directory is gone.
bool Messages::isJoined(const std::string &path) {
  if (!fs_.isDirectory(path))
    return false;
  MessagePointers pointers(fs_, clock_, path);
  const std::optional<MessagePointer> p = pointers.find(reader.number, keyHash(reader.name));
  return p && !p->left && (!p->notAuthorised || reader.sysop);
}

// Moves the caller to another area. True means that area has changed, even when status then
// carries an error from the output. The new base is opened first while area still names the old
// one, so each later refusal can go back with openArea(area).
bool Messages::join(const MessageArea &a, bool interactive, int &status) {
  status = STATUS_OK;
  if (a.path.empty() || !fs_.isDirectory(a.path))
    return false;
  if (!openArea(a)) {
    openArea(area);
    return false;
  }
  MessagePointers pointers(fs_, clock_, a.path);
  const uint16_t hash = keyHash(reader.name);
  std::optional<MessagePointer> p = pointers.find(reader.number, hash);
  // Only an interactive call may make a record; stepping through the areas never joins one.
  if (!p || p->left) {
    if (!interactive) {
      openArea(area);
      return false;
    }
    MessagePointer fresh;
    fresh.caller = reader.number;
    fresh.hash = hash;
    // For a restricted area the record itself is the application. It is stored with the mark set,
    // and the check further down then refuses entry until the mark is gone.
    fresh.notAuthorised = a.restricted && !reader.sysop;
    if (!pointers.add(fresh)) {
      openArea(area);
      return false;
    }
    if (fresh.notAuthorised)
      status = caller_.print(
          "$\rApplication for conference submitted, [SYSOP must authorize access].\r");
    // From here on a new record is handled like one that was found.
    p = fresh;
  }
  if (p->notAuthorised && !reader.sysop) {
    openArea(area);
    return false;
  }
  savePointer(); // what he read in the area he leaves
  area = a;
  lastRead = p->lastRead;
  highestSeen = p->highest;
  if (!interactive)
    return true;
  const std::string dir = area.path + "/";
  int st = caller_.showFile(dir + "WELCOME.BBS", 0, true);
  // Stopping the welcome text skips only that text; the bulletin still follows. Any other status
  // ends the display.
  if (st == STATUS_OK || st == STATUS_STOPPED) {
    // Class 'B' gets MBULLETB.BBS, a blank class MBULLET.BBS.
    const std::string bullet = reader.classLetter == ' '
                                   ? "MBULLET.BBS"
                                   : std::string("MBULLET") + reader.classLetter + ".BBS";
    st = caller_.showFile(dir + bullet, 0, true);
  }
  if (st == STATUS_STOPPED)
    st = STATUS_OK;
  // ANSI callers see the name highlighted, the others see it in quotes, which "^" hides from ANSI.
  // literal keeps brackets in a name from acting as markup.
  if (st == STATUS_OK)
    st = caller_.print("$\r^\"[" + literal(area.name) + "]^\" selected.\r");
  status = st;
  return true;
}

int Messages::listAreas(bool joinedMarks) {
  int shown = 0;
  for (const MessageArea &a : listedAreas()) {
    const bool current = sameArea(a.path, area.path);
    // Each mark prints two columns once its markup is gone ("* ", "->" or blanks), so the numbers
    // stay in line. With joinedMarks a joined area shows the star even when it is the current one.
    const char *mark = joinedMarks && isJoined(a.path) ? "&[*]$ " : current ? "[->]" : "  ";
    char number[8];
    std::snprintf(number, sizeof number, "%3d", ++shown);
    if (int st =
            caller_.print("\r$   " + std::string(mark) + number + ".  " + literal(a.description)))
      return st;
    if (shown % kListPause == 0)
      if (int st = caller_.more())
        return st;
  }
  return caller_.newLine();
}

int Messages::changeArea() {
  if (int st = caller_.print("$\rCurrent Area: [" + literal(area.name) + "]\r"))
    return st;
  const std::vector<MessageArea> areas = listedAreas();
  if (areas.empty())
    return STATUS_OK;
  if (int st = listAreas(false))
    return st;
  std::string answer;
  if (!caller_.takeStacked(answer, 5))
    if (int st = caller_.ask("$Enter desired [area] number: ", answer, 5))
      return st;
  // Text that is no number gives 0 and ends the command quietly, as does a number past the list.
  // The count starts at 1: answer 3 takes areas[2].
  const int chosen = std::atoi(answer.c_str());
  if (chosen < 1 || size_t(chosen) > areas.size())
    return STATUS_OK;
  int st = STATUS_OK;
  join(areas[size_t(chosen - 1)], true, st);
  return st;
}

int Messages::unjoin() {
  const std::vector<MessageArea> areas = listedAreas();
  if (areas.empty())
    return STATUS_OK;
  if (int st = caller_.print("\rConferences Joined: [*]\r"))
    return st;
  if (int st = listAreas(true))
    return st;
  std::string answer;
  if (!caller_.takeStacked(answer, 5))
    if (int st = caller_.ask("$Enter the number of area to UNjoin: ", answer, 5))
      return st;
  const int chosen = std::atoi(answer.c_str());
  if (chosen < 1 || size_t(chosen) > areas.size())
    return STATUS_OK;
  const MessageArea &a = areas[size_t(chosen - 1)];
  // The default area cannot be left; logon would take it back anyway.
  if (sameArea(a.path, defaultArea.path) || !isJoined(a.path))
    return STATUS_OK;
  const bool wasCurrent = sameArea(a.path, area.path);
  // Saved while area still names it, before loadPointer below replaces the numbers.
  if (wasCurrent)
    savePointer();
  MessagePointers pointers(fs_, clock_, a.path);
  if (!pointers.setLeft(reader.number, keyHash(reader.name), true))
    return STATUS_OK;
  if (wasCurrent) {
    // He has left the area he was in: the default one is his again.
    area = defaultArea;
    for (const MessageArea &l : areas)
      if (sameArea(l.path, defaultArea.path))
        area = l;
    // The numbers in memory still belong to the area just left; without this they would be saved
    // into the default area's record.
    loadPointer();
  }
  return caller_.print("\r$" + literal(a.name) + "   [UNjoined]\r");
}

// Moves to the nearest joined area in the given direction, without wrapping round. From place 2
// with direction -1 it tries 1, then 0. direction must not be 0, which would keep the loop on one
// place.
bool Messages::stepArea(int direction) {
  const std::vector<MessageArea> areas = listedAreas();
  long at = -1;
  for (size_t i = 0; i < areas.size(); ++i)
    if (sameArea(areas[i].path, area.path))
      at = long(i);
  // An unlisted current area stands before the list at -1: a forward step begins at place 0, and
  // there is nothing behind it.
  if (at < 0 && direction < 0)
    return false;
  int st = STATUS_OK;
  // An area that join cannot open is passed over and the search goes on.
  for (long i = at + direction; i >= 0 && i < long(areas.size()); i += direction)
    if (isJoined(areas[size_t(i)].path) && join(areas[size_t(i)], false, st))
      return true;
  return false;
}

// Every area he has joined, in list order; the default area first when the list leaves it out.
static std::vector<MessageArea> walkOrder(const MessageArea &defaultArea,
                                          const std::vector<MessageArea> &listed,
                                          bool defaultListed) {
  // Nothing is filtered here; both walks test isJoined themselves for each area.
  std::vector<MessageArea> out;
  if (!defaultListed)
    out.push_back(defaultArea);
  out.insert(out.end(), listed.begin(), listed.end());
  return out;
}

// Reads through the joined areas by making each one current in turn, then puts the caller back
// where he was. A caller status or quitWalk_ ends the walk early, but the restoring below still
// runs.
int Messages::readAllJoined(bool fromMenu) {
  if (!reader.mayRead) {
    caller_.handleStatus(STATUS_NOT_AUTHORIZED);
    return caller_.status;
  }
  // The walk overwrites lastRead and highestSeen, so the current area's numbers go to its record
  // first.
  savePointer();
  const MessageArea previous = area;
  const std::vector<MessageArea> listed = listedAreas();
  const bool defaultListed = std::any_of(listed.begin(), listed.end(), [&](const MessageArea &a) {
    return sameArea(a.path, defaultArea.path);
  });
  quitWalk_ = false;
  int st = STATUS_OK;
  for (const MessageArea &a : walkOrder(defaultArea, listed, defaultListed)) {
    if (!isJoined(a.path))
      continue;
    area = a;
    loadPointer();
    if (!openArea(area))
      continue;
    if ((st = caller_.print("$+")))
      break;
    st = readLoop(kAllJoined, !fromMenu);
    if (st || quitWalk_)
      break;
  }
  area = previous;
  // Read from the record rather than from a copy, since the walk may have passed through this same
  // area and saved a newer number there.
  loadPointer();
  openArea(area);
  return st;
}

// Borrows area and the open base as readAllJoined does, but only looks for a message after
// lastRead and stops at the first area that has one.
bool Messages::mailWaiting() {
  if (!reader.mayRead)
    return false;
  savePointer();
  const MessageArea previous = area;
  const std::vector<MessageArea> listed = listedAreas();
  const bool defaultListed = std::any_of(listed.begin(), listed.end(), [&](const MessageArea &a) {
    return sameArea(a.path, defaultArea.path);
  });
  bool waiting = false;
  for (const MessageArea &a : walkOrder(defaultArea, listed, defaultListed)) {
    if (waiting)
      break;
    if (!isJoined(a.path))
      continue;
    area = a;
    loadPointer();
    if (!openArea(area))
      continue;
    int st = STATUS_OK;
    const bool wasReverse = reverse;
    // The caller's own reading direction must not steer this search; it is put back straight
    // after.
    reverse = false;
    waiting = nextMessage(lastRead, true, st) != 0;
    reverse = wasReverse;
  }
  area = previous;
  loadPointer();
  openArea(area);
  return waiting;
}

} // namespace host
