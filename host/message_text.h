// What a message body may hold once stored. Callers type into the editor and upload through
// net mail whatever bytes they like; a stored body is later shown raw to other callers' terminals
// and through the display-file reader, so it keeps its ANSI colour (SGR, ESC "[" digits and ";"
// ending in "m") and its tabs and loses everything else that would act: other escape
// sequences whole, and every other control character, the display-file codes among them.
#pragma once

#include <string>

namespace host {

// The line as it is stored: printable characters (CP437 graphics above 127 included), tabs and
// colour sequences kept, in their order.
std::string cleanMessageLine(const std::string &line);

} // namespace host
