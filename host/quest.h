// Questionnaires: the menu QKQMENU.BBS, questionnaire n (QUESTn.BBS, its preface PQUESTn.BBS)
// and its answers file ANSWERn.BBS. While the caller's showFile shows the current questionnaire
// the file is handed here: a bracketed ruler line makes the line after it a question, answered
// in the ruler's columns; "[%DT" records the date and time. The answers are appended under a
// lock of the whole file, so callers on several nodes answering at once keep every answer.
#pragma once

#include <string>
#include <vector>

#include "host/caller.h"

namespace core {
class Services;
}

namespace host {

class Quest : public QuestionnaireFile {
public:
  static constexpr int kMaxNumber = 99;
  static constexpr size_t kMaxAnswers = 51; // answer 0 names the caller
  static constexpr size_t kAnswerBytes = 96;

  Quest(Caller &caller, core::Services &services);

  int menu();     // command Q
  int run(int n); // questionnaire n, from its preface to the saved answers

  // --- QuestionnaireFile ---
  bool claims(const std::string &path) const override;
  int show(const std::string &path) override;

  // Appends the answers and the closing "." line to the file under a lock; false when the file
  // could not be opened or locked in time (nothing is written then).
  bool appendAnswers(const std::string &path, const std::vector<std::string> &answers);
  // A typed answer as it is stored: characters that would act on a later reader (control
  // characters, escapes, DEL) are dropped, and it fits its 96 bytes with the line's end.
  static std::string storable(const std::string &answer);

private:
  int askYesNo(const std::string &prompt, char &answer);

  Caller &caller_;
  core::Services &services_;
};

} // namespace host
