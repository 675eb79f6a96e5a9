// Line entry leaves editor mode on in the Caller, where a line ends by itself at 75 typed
// characters; that is how a line that reached the right edge is told from one ended with Enter.
// Everything the caller types is shown back through literal(), or after a "~", where markup ends,
// so it never acts as markup.
#include "host/message_editor.h"

#include <cstdio>
#include <cstdlib>

#include "host/caller.h"
#include "host/markup.h"

namespace host {

namespace {

// A line after its number: markup ends at the "~", so the text goes out as the caller typed it.
std::string numbered(size_t n, const std::string &text) {
  char number[16];
  std::snprintf(number, sizeof number, "$%2zu:~ ", n);
  return number + text;
}

// Takes one to five decimal digits and nothing else: a sign, a blank or an empty answer fails and
// leaves n as it was. Five digits give 99999 at most, so strtoul() cannot overflow; "007" reads as
// 7.
bool parseNumber(const std::string &text, size_t &n) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  n = size_t(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

} // namespace

// The former stacking value is put back before any status is returned, so a read that fails does
// not leave it off for the prompts that follow.
int readText(Caller &caller, std::string &text, int maxLen, size_t preloaded) {
  const bool wasStacking = caller.stacking;
  caller.stacking = false;
  const int st = caller.readLine(text, maxLen, preloaded);
  caller.stacking = wasStacking;
  return st;
}

// "5" gives 5 to 5, and "5-9" of 7 lines is cut to 5 to 7. "9-12" of 7 fails, because last drops
// to 7, below first; "-5" and "5-" fail too. first and last may have changed on a failure, so they
// count only when the result is true.
bool parseLineRange(const std::string &text, size_t count, size_t &first, size_t &last) {
  const size_t dash = text.find('-');
  if (!parseNumber(text.substr(0, dash), first))
    return false;
  last = first;
  if (dash != std::string::npos && !parseNumber(text.substr(dash + 1), last))
    return false;
  if (last > count)
    last = count;
  return first >= 1 && first <= last;
}

// Any status but STATUS_OK ends the entry with saved still false, and an empty subject counts as a
// stop. Lines already in the list are kept; the typed ones go after them.
int MessageEditor::run(MessageHeader &h, std::vector<std::string> &lines, bool isReply,
                       bool &saved) {
  saved = false;
  h.replies = {};
  h.kind = MessageHeader::kOrdinary;
  if (int st = askSubject(h, isReply))
    return st;
  if (h.subject.empty())
    return STATUS_STOPPED;
  if (int st = askKind(h))
    return st;
  if (int st = caller_.print("\rEnter message, [70] lines max., empty line to end.\r   %[[------"
                             "--------------------------------------------------------------------"
                             "]%]\r"))
    return st;
  int st = enterLines(lines, lines.size());
  if (st == STATUS_OK)
    st = menu(h, lines, saved);
  // enterLines() returns at once on a failing status and then leaves editor mode on, so it is
  // switched off here for every path that came that far.
  caller_.editorMode = false;
  return st;
}

int MessageEditor::askSubject(MessageHeader &h, bool isReply) {
  std::string subject = isReply ? h.subject : std::string();
  if (isReply)
    if (int st = caller_.print(
            "\rPress ^[[Esc^]] for new subject, or ^[[Enter^]] to retain old subject.\r"))
      return st;
  if (int st = caller_.print("$ Subject: [" + literal(subject)))
    return st;
  // Esc empties the preloaded subject for a new one; Enter alone keeps it.
  if (int st = readText(caller_, subject, 30, subject.size()))
    return st;
  h.subject = subject;
  return STATUS_OK;
}

// In an all-private area the kind is set without a question. Elsewhere the prompt comes back until
// the first character of the answer is one the caller may choose: P without mayPrivate is asked
// again, as is R without mayRecurring. Enter alone takes the default kind.
int MessageEditor::askKind(MessageHeader &h) {
  if (choices_.privateArea) {
    h.kind = MessageHeader::kPrivate;
    return caller_.print("$[P]rivate [M]essage [A]rea.\r");
  }
  for (;;) {
    std::string prompt = "$Security: ";
    if (choices_.mayPrivate)
      prompt += "$[^(P^)]rivate ";
    if (choices_.mayRecurring)
      prompt += "$[^(R^)]ecurring ";
    prompt += "$[^(K^)]ill protect [^(N^)]one? ";
    std::string answer;
    if (!caller_.takeStacked(answer, 5))
      if (int st = caller_.ask(prompt, answer, 5))
        return st;
    Caller::normalise(answer);
    const char c = answer.empty() ? '\r' : answer[0];
    if (c == '\r') {
      h.kind = choices_.noKillDefault ? MessageHeader::kNoKill : MessageHeader::kOrdinary;
      return STATUS_OK;
    }
    if (c == 'K' || c == 'N' || (c == 'P' && choices_.mayPrivate) ||
        (c == 'R' && choices_.mayRecurring)) {
      h.kind = c == 'K'   ? MessageHeader::kNoKill
               : c == 'P' ? MessageHeader::kPrivate
               : c == 'R' ? MessageHeader::kRecurring
                          : MessageHeader::kOrdinary;
      return STATUS_OK;
    }
  }
}

int MessageEditor::enterLines(std::vector<std::string> &lines, size_t at) {
  caller_.editorMode = true;
  std::string carried;
  while (lines.size() < kMaxLines) {
    if (lines.size() == kMaxLines - 2)
      if (int st = caller_.print("Last two lines[!!]\r"))
        return st;
    if (caller_.column() != 1)
      if (int st = caller_.newLine())
        return st;
    if (int st = caller_.print(numbered(at + 1, carried)))
      return st;
    std::string line = carried;
    if (int st = caller_.readLine(line, kTypedWidth, carried.size()))
      return st;
    carried.clear();
    if (line.empty())
      break;
    if (line.size() >= size_t(kTypedWidth) || caller_.column() >= 80) {
      // The line reached the edge: its last word goes on to the next line. A comma stays
      // with the line it ends; a blank or tab is where the line stops.
      const size_t cut = line.find_last_of(" \t,");
      // Nothing is carried when the line is one unbroken word, when the only break is its first
      // character, or when the break is the last character and no word follows. Otherwise
      // "one,two" splits into "one," and "two", while "one two" leaves "one" without the blank.
      if (cut != std::string::npos && cut > 0 && cut + 1 < line.size()) {
        carried = line.substr(cut + 1);
        line.resize(line[cut] == ',' ? cut + 1 : cut);
        if (int st = caller_.write(std::string(carried.size(), '\b')))
          return st;
        carried.erase(0, carried.find_first_not_of(' '));
      }
    }
    lines.insert(lines.begin() + long(at), line.substr(0, kLineBytes - 1));
    ++at;
  }
  caller_.editorMode = false;
  return STATUS_OK;
}

int MessageEditor::askLine(const std::string &prompt, size_t count, size_t &line) {
  std::string answer;
  if (!caller_.takeStacked(answer, 5))
    if (int st = caller_.ask(prompt, answer, 5))
      return st;
  if (!parseNumber(answer, line) || line < 1 || line > count)
    line = 0;
  return STATUS_OK;
}

int MessageEditor::menu(MessageHeader &h, std::vector<std::string> &lines, bool &saved) {
  for (;;) {
    std::string answer;
    if (!caller_.takeStacked(answer, 5))
      if (int st = caller_.ask("\r[A^)]bort [C^)]ontinue [I^)]nsert [D^)]elete [E^)]dit "
                               "[T^)]opic [L^)]ist [R^)]ead [S^)]ave: ",
                               answer, 5))
        return st;
    Caller::normalise(answer);
    const char c = answer.empty() ? ' ' : answer[0];
    int st = STATUS_OK;
    switch (c) {
    case 'A': {
      std::string sure;
      if (!caller_.takeStacked(sure, 1))
        if ((st = caller_.ask("$Abort[!?]  Are you sure? ", sure, 1)))
          return st;
      Caller::normalise(sure);
      if (sure == "Y")
        return STATUS_STOPPED;
      break;
    }
    case 'C':
      if (lines.size() < kMaxLines)
        st = enterLines(lines, lines.size());
      break;
    case 'I': {
      size_t line = 0;
      if ((st = askLine("$Which line[?] ", lines.size(), line)) == STATUS_OK && line != 0 &&
          lines.size() < kMaxLines)
        st = enterLines(lines, line - 1);
      break;
    }
    case 'D':
      st = deleteLines(lines);
      break;
    case 'E':
      st = editLine(lines);
      break;
    case 'L':
      st = list(lines);
      break;
    case 'R':
      st = quote(lines);
      break;
    case 'T': {
      std::string topic = h.subject;
      if ((st = caller_.print("\r$Press ^[[Esc]^] to enter a new topic, or ^[[Enter]^] to "
                              "retain the old topic.\rTopic:~ " +
                              topic)))
        return st;
      if ((st = readText(caller_, topic, 30, topic.size())))
        return st;
      if (!topic.empty())
        h.subject = topic;
      break;
    }
    case 'S':
      saved = true;
      return STATUS_OK;
    default:
      break;
    }
    // A stopped command, such as a listing cut short at the pause, ends only that command. A
    // confirmed Abort returns STATUS_STOPPED directly above and so does not pass here.
    if (st == STATUS_STOPPED)
      st = STATUS_OK;
    if (st)
      return st;
  }
}

int MessageEditor::list(const std::vector<std::string> &lines) {
  size_t from = 0;
  if (int st = askLine("$Starting with line[?]  ", lines.size(), from))
    return st;
  if (from == 0)
    from = 1;
  int shown = 0;
  for (size_t i = from; i <= lines.size(); ++i) {
    if (int st = caller_.print("\r" + numbered(i, lines[i - 1])))
      return st;
    if (++shown % 20 == 0)
      if (int st = caller_.more())
        return st;
  }
  return caller_.newLine();
}

int MessageEditor::deleteLines(std::vector<std::string> &lines) {
  std::string answer;
  if (!caller_.takeStacked(answer, 10))
    if (int st = caller_.ask("$Which line(s)?  &[MM-NN]  ", answer, 10))
      return st;
  size_t first, last;
  // erase() takes a half-open range: "2-4" removes indexes 1 to 3, so last needs no - 1. An answer
  // that names no line deletes nothing.
  if (parseLineRange(answer, lines.size(), first, last))
    lines.erase(lines.begin() + long(first - 1), lines.begin() + long(last));
  return STATUS_OK;
}

// Replaces the first match of the old string, letter case included. "/teh/the/" has mid = 4, from
// = "teh" and to = "the"; "/teh/" has an empty new string and so deletes the word. An answer
// without a first and a second slash changes nothing.
int MessageEditor::editLine(std::vector<std::string> &lines) {
  size_t line = 0;
  if (int st = askLine("$Which line[?] ", lines.size(), line))
    return st;
  if (line == 0)
    return STATUS_OK;
  // text refers into lines, so the list must not grow or shrink before the last print.
  std::string &text = lines[line - 1];
  char number[16];
  std::snprintf(number, sizeof number, "%zu", line);
  if (int st = caller_.print("\rBefore:\r$" + std::string(number) + ":~ " + text + "\r\r"))
    return st;
  if (int st = caller_.print("$Enter: [/]old string[/]new string[/]"))
    return st;
  std::string change;
  if (int st = readText(caller_, change, 75))
    return st;
  if (change.size() < 2 || change[0] != '/')
    return STATUS_OK;
  const size_t mid = change.find('/', 1);
  if (mid == std::string::npos)
    return STATUS_OK;
  const std::string from = change.substr(1, mid - 1);
  std::string to = change.substr(mid + 1);
  // The closing slash may be left out; exactly one is dropped, so a new string that ends in a
  // slash is typed with two.
  if (!to.empty() && to.back() == '/')
    to.pop_back();
  // An empty old string counts as not found, because find() would match it at the start and the
  // new string would be put in there.
  const size_t at = from.empty() ? std::string::npos : text.find(from);
  if (at != std::string::npos) {
    text.replace(at, from.size(), to);
    if (text.size() > kLineBytes - 1)
      text.resize(kLineBytes - 1);
  }
  return caller_.print("\rAfter:$\r" + std::string(number) + ":~ " + text + "\r");
}

int MessageEditor::quote(std::vector<std::string> &lines) {
  std::string answer;
  const bool files = choices_.quotesFiles && quoteFile;
  if (files) {
    // A file name may hold blanks and ";": stacking is off while it is read.
    if (int st = caller_.print("$Enter Msg# or Filename:~  "))
      return st;
    if (int st = readText(caller_, answer, kFileName))
      return st;
    while (!answer.empty() && answer.back() == ' ')
      answer.pop_back();
    answer.erase(0, answer.find_first_not_of(' '));
  } else if (!caller_.takeStacked(answer, 5)) {
    if (int st = caller_.ask("$Enter Msg#:~  ", answer, 5))
      return st;
  }
  size_t number = 0;
  std::vector<std::string> text;
  // One to five digits always mean a message number, even where file names are allowed; anything
  // else is looked up as a file if files is set.
  const bool found = parseNumber(answer, number)
                         ? quote_ && quote_(long(number), text)
                         : files && !answer.empty() && quoteFile(answer, text);
  if (!found)
    return caller_.print("$Cannot locate requested file.\r");
  // R shows the whole text and asks again. Any other answer ends the quoting, with the named lines
  // added or, if it names none, with nothing added.
  for (;;) {
    std::string which;
    if (!caller_.takeStacked(which, 10))
      if (int st = caller_.ask(
              "$Enter [^(R^)]eview or the line numbers to read, [MM-NN] :  ", which, 10))
        return st;
    Caller::normalise(which);
    if (which == "R") {
      for (size_t i = 0; i < text.size(); ++i)
        if (int st = caller_.print("\r" + numbered(i + 1, text[i])))
          return st;
      if (int st = caller_.newLine())
        return st;
      continue;
    }
    size_t first, last;
    // Copying stops at 70 lines in the message, even inside the range. The "> " counts toward the
    // 79 characters, so 77 of the quoted line are kept.
    if (parseLineRange(which, text.size(), first, last))
      for (size_t i = first; i <= last && lines.size() < kMaxLines; ++i)
        lines.push_back(("> " + text[i - 1]).substr(0, kLineBytes - 1)); // a long line is cut
    return STATUS_OK;
  }
}

} // namespace host
