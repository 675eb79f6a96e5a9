// The names command T (typing a text file of the file section, Files::type) refuses without a
// word: the program's own control files, the questionnaire answers, keyed files and their
// indexes, batch files, dot files and names that start with "-".
#pragma once

#include <string>

namespace host {

// The cleaned name a caller may not have typed to him.
bool typeRefused(const std::string &cleaned);

} // namespace host
