// The questionnaire menu, one questionnaire from its preface to its saved answers, and the
// questionnaire mode of display files. Every step returns the caller's status.
#include "host/quest.h"

#include <algorithm>
#include <cctype>

#include "core/services.h"

namespace host {

namespace {

// Leads a caller from the choice of a questionnaire to the answers appended to its file. menu()
// gets a number and run() records it in the caller before showing the questionnaire; claims()
// recognises the file by that number, and show() uses it again to name the answers file. show()
// keeps the answers in memory while it reads the file line by line, and appendAnswers() writes
// them in one go only after the caller has agreed. A call that ends earlier therefore leaves
// nothing in the answers file.
constexpr int kMenuAnswer = 5;
constexpr int kYesNoTries = 3;
constexpr size_t kMaxFileLine = 265;
constexpr int kLockRetryMs = 50;
constexpr int kLockPatienceMs = 60000; // another node's answers take a moment at most

std::string upper(std::string s) {
  for (char &c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool allDigits(const std::string &s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

Quest::Quest(Caller &caller, core::Services &services) : caller_(caller), services_(services) {}

// The backslash before QUEST keeps the preface out: with number 3, "\PQUEST3.BBS" does not match
// and "\QUEST3.BBS" does. The ".BBS" straight after the number likewise keeps 1 from matching
// QUEST12.BBS.
bool Quest::claims(const std::string &path) const {
  std::string p = upper(path);
  std::replace(p.begin(), p.end(), '/', '\\');
  return p.find("\\QUEST" + std::to_string(caller_.questionnaireNumber) + ".BBS") !=
         std::string::npos;
}

// At most 95 characters are kept, one less than kAnswerBytes. Dropped characters do not count
// towards them.
std::string Quest::storable(const std::string &answer) {
  std::string out;
  for (unsigned char c : answer) {
    if (c < 32 || c == 127)
      continue;
    if (out.size() + 1 >= kAnswerBytes)
      break;
    out += char(c);
  }
  return out;
}

// After three answers that are neither Y nor N the status is still STATUS_OK and answer stays 0.
// Callers must therefore test for 'Y', so that no clear answer counts as a no.
int Quest::askYesNo(const std::string &prompt, char &answer) {
  answer = 0;
  for (int tries = 0; tries < kYesNoTries; ++tries) {
    std::string typed;
    if (!caller_.takeStacked(typed, 1))
      if (int st = caller_.ask(prompt, typed, 1))
        return st;
    Caller::normalise(typed);
    if (!typed.empty() && (typed[0] == 'Y' || typed[0] == 'N')) {
      answer = typed[0];
      return STATUS_OK;
    }
  }
  return STATUS_OK;
}

int Quest::menu() {
  const std::string menuFile = services_.homePath("QKQMENU.BBS");
  if (!services_.fs().exists(menuFile))
    return caller_.print("\rSorry, [no] questionnaire(s) available[!]\r");
  std::string answer;
  if (!caller_.takeStacked(answer, kMenuAnswer)) {
    int st = caller_.showFile(menuFile, 0, false);
    if (st == STATUS_STOPPED)
      st = STATUS_OK;
    if (st || (st = caller_.ask("$Enter desired [questionnaire] number: ", answer, kMenuAnswer)))
      return st;
  }
  Caller::normalise(answer);
  // std::stoi throws on text without a number, so an empty or non-numeric answer has to leave
  // here.
  if (!allDigits(answer))
    return STATUS_OK;
  const int n = std::stoi(answer);
  if (n < 1 || n > kMaxNumber)
    return STATUS_OK;
  return run(n);
}

int Quest::run(int n) {
  // This has to be set before showFile below, because claims() compares the path with it.
  caller_.questionnaireNumber = n;
  const std::string number = std::to_string(n);
  const std::string file = services_.homePath("QUEST" + number + ".BBS");
  platform::FileInfo info;
  if (!services_.fs().stat(file, info) || !info.regular)
    return caller_.print("\rSorry, that questionnaire is not currently available.\r");
  const std::string preface = services_.homePath("PQUEST" + number + ".BBS");
  if (services_.fs().exists(preface)) {
    int st = caller_.showFile(preface, 0, true);
    if (st == STATUS_STOPPED)
      st = STATUS_OK;
    if (st)
      return st;
  }
  char yes = 0;
  if (int st = askYesNo("\rDo you want to fill out the questionnaire? %[[y/n]%]  ", yes))
    return st;
  if (yes != 'Y')
    return STATUS_OK;
  return caller_.showFile(file, 0, false);
}

int Quest::show(const std::string &path) {
  caller_.status = STATUS_OK;
  platform::FileInfo info;
  std::unique_ptr<core::TextReader> reader;
  if (services_.fs().stat(path, info) && info.regular)
    reader = services_.openTextShared(path);
  if (!reader)
    return caller_.print("$\rCannot find file: [" + literal(path) + "]\r\r");

  std::vector<std::string> answers{storable("<< " + caller_.values.name + " >>")};
  bool pending = false;
  size_t open = 0, close = 0; // the pending ruler's brackets (0-based)
  std::string line;
  while (reader->readLine(line, kMaxFileLine)) {
    if (!line.empty() && line[0] == ';')
      continue;
    // The line after a ruler is taken as a question before its own brackets are looked at. Once
    // kMaxAnswers is reached, question lines are shown as plain text and nothing is asked.
    if (pending && answers.size() < kMaxAnswers) {
      if (int st = caller_.write(line))
        return caller_.status = st;
      // Columns count from 1 and open from 0. A "[" at index 6 stands in column 7, so the answer
      // starts in column 8. A question text that already reaches further gets no blanks, and the
      // answer follows it directly.
      const int answerColumn = int(open) + 2; // just after the "["
      while (caller_.column() < answerColumn && caller_.column() < 80)
        if (int st = caller_.write(" "))
          return caller_.status = st;
      // With "[" at index 6 and "]" at 17 there is room for 10 characters. Without a "]" after the
      // "[" the room runs towards column 80, here 80 - 8 = 72. The lower bound gives "[]" one
      // character, and the upper one matches what storable() keeps.
      const int room = std::clamp(close > open ? int(close - open - 1) : 80 - answerColumn, 1,
                                  int(kAnswerBytes) - 1);
      std::string typed;
      const bool wasStacking = caller_.stacking;
      caller_.stacking = false;
      const int st = caller_.readLine(typed, room);
      // Put back before the status is tested, so that a failed read does not leave stacking
      // switched off.
      caller_.stacking = wasStacking;
      if (st)
        return caller_.status = st;
      answers.push_back(storable(typed));
      pending = false;
      continue;
    }
    pending = false;
    const size_t bracket = line.find('[');
    if (bracket != std::string::npos && line.compare(bracket + 1, 3, "%DT") == 0) {
      if (answers.size() < kMaxAnswers)
        answers.push_back(storable(services_.dateString() + " " + services_.timeString()));
      continue;
    }
    if (bracket != std::string::npos) {
      pending = true;
      open = bracket;
      const size_t found = line.find(']');
      close = found == std::string::npos ? 0 : found;
    }
    if (int st = caller_.write(line))
      return caller_.status = st;
    if (int st = caller_.newLine())
      return st;
  }
  if (int st = caller_.pollKeys())
    return caller_.status = st;

  char save = 0;
  if (int st = askYesNo("\rDo you wish me to save your answers? %[[y/n]%] ", save))
    return caller_.status = st;
  if (save != 'Y')
    return STATUS_OK;
  if (int st = caller_.print("$\r[Thanks] for filling out the questionnaire.\r"))
    return caller_.status = st;
  const std::string answersFile =
      services_.homePath("ANSWER" + std::to_string(caller_.questionnaireNumber) + ".BBS");
  // A failure to save is reported through the services and does not change the caller's status; by
  // then he has already been thanked.
  if (!appendAnswers(answersFile, answers))
    services_.reportAccess(answersFile);
  return STATUS_OK;
}

bool Quest::appendAnswers(const std::string &path, const std::vector<std::string> &answers) {
  platform::DosFs &fs = services_.fs();
  std::unique_ptr<platform::File> file =
      fs.open(path, platform::OpenMode::ReadWrite, platform::Share::DenyNone);
  if (!file) {
    // The file is opened first, so existing answers are kept, and created only when that fails. If
    // creating fails too, the second open finds the file another node made in between.
    file = fs.createNew(path);
    if (!file) // another node made it first
      file = fs.open(path, platform::OpenMode::ReadWrite, platform::Share::DenyNone);
  }
  if (!file)
    return false;
  // The lock covers every byte the file could grow to, so appends of two nodes never meet.
  constexpr int64_t kWholeFile = int64_t(1) << 40;
  const int64_t giveUpMs = services_.clock().nowMs() + kLockPatienceMs;
  while (!file->lock(0, kWholeFile)) {
    if (services_.clock().nowMs() >= giveUpMs)
      return false;
    services_.delayMs(kLockRetryMs);
  }
  // The end is sought only once the lock is held, since another node may have lengthened the file
  // during the wait. After a failed write the remaining ones are skipped, but the unlock and close
  // below still run.
  bool ok = file->seek(0, 2) >= 0;
  for (size_t i = 0; ok && i < answers.size(); ++i) {
    const std::string text = answers[i] + "\r\n";
    ok = file->write(text.data(), text.size()) == long(text.size());
  }
  ok = ok && file->write(".\r\n", 3) == 3;
  file->unlock(0, kWholeFile);
  // close() stands first so that it runs even when a write has failed, and its own failure also
  // makes the result false.
  return file->close() == 0 && ok;
}

} // namespace host
