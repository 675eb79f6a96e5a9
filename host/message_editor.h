// The line editor of message entry: the subject and kind, then up to 70 lines typed with the
// last word carried to the next line when a line reaches the right edge, and the editor menu
// (abort, continue, insert, delete, edit, topic, list, read a message in for quoting, save).
// It works on a header and a list of lines; storing them is the caller's (Messages) business.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/message_base.h"

namespace host {

class Caller;

class MessageEditor {
public:
  static constexpr size_t kMaxLines = 70;
  static constexpr size_t kLineBytes = 80; // a line as the buffer holds it, with its end
  static constexpr int kTypedWidth = 75;   // a typed line ends by itself here
  static constexpr int kFileName = 61;     // a path as the program holds it

  // What the entry may offer: private messages (the caller's permission and the area's),
  // recurring ones (the sysop in a net-mail area), and the kind an empty answer keeps.
  struct Choices {
    bool privateArea = false; // every message is private
    bool mayPrivate = true;
    bool mayRecurring = false;
    bool noKillDefault = true;
    bool quotesFiles = false; // the sysop, who may name a file to quote instead of a message
  };
  // The text of a message for quoting: its lines, or nothing when there is no such message
  // or the caller may not see it.
  using Quote = std::function<bool(long number, std::vector<std::string> &lines)>;
  // The lines of a file the sysop names for quoting; false when there is no such file.
  using QuoteFile = std::function<bool(const std::string &name, std::vector<std::string> &lines)>;
  QuoteFile quoteFile;

  MessageEditor(Caller &caller, Choices choices, Quote quote)
      : caller_(caller), choices_(choices), quote_(std::move(quote)) {}

  // The whole entry into h and lines; saved is set when the caller chose Save. A reply keeps
  // the subject already in h unless the caller types a new one.
  int run(MessageHeader &h, std::vector<std::string> &lines, bool isReply, bool &saved);
  // Lines typed in before line `at` (0-based) until an empty line or the limit.
  int enterLines(std::vector<std::string> &lines, size_t at);

private:
  int askSubject(MessageHeader &h, bool isReply);
  int askKind(MessageHeader &h);
  int menu(MessageHeader &h, std::vector<std::string> &lines, bool &saved);
  int list(const std::vector<std::string> &lines);
  int deleteLines(std::vector<std::string> &lines);
  int editLine(std::vector<std::string> &lines);
  int quote(std::vector<std::string> &lines);
  int askLine(const std::string &prompt, size_t count, size_t &line);

  Caller &caller_;
  Choices choices_;
  Quote quote_;
};

// A line of free text (a name, a subject, a phrase): blanks and ";" in it are the text's, not
// answers typed ahead, so stacking is off while it is read.
int readText(Caller &caller, std::string &text, int maxLen, size_t preloaded = 0);

// "MM-NN" or "MM" as 1-based line numbers within 1..count; false when it names none.
bool parseLineRange(const std::string &text, size_t count, size_t &first, size_t &last);

} // namespace host
