// Typing a text file to the caller (command T): a name typed without a path, looked up in the
// current file section, shown with the display-file commands that include other files or show
// variables switched off. The program's own control files and the questionnaire answers are
// refused without a word, as are devices and anything that is not an ordinary file there.
#pragma once

#include <string>

namespace core {
class Services;
}

namespace host {

class Caller;

int typeFile(Caller &caller, core::Services &services);
// The cleaned name a caller may not have typed to him.
bool typeRefused(const std::string &cleaned);

} // namespace host
