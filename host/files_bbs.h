// The file sections' text: FILES.BBS lines ("%-12s%4d %s %s": name, kilobytes, upload date,
// description), the names callers type (never with a path), the cut-off date of the new-files
// list, and the text a caller leaves for later readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// Control characters removed, everything up to the last "/", ":" or "\" removed, upper case.
std::string cleanName(const std::string &typed);
// Kilobytes as FILES.BBS counts them: (bytes + 500) / 1000, at least 1.
int filesKilobytes(uint64_t bytes);
// One FILES.BBS line, LF included; the description is cut to 53 characters and loses its
// control characters.
std::string filesLine(const std::string &name, uint64_t bytes, const std::string &date,
                      const std::string &description);
// Text a caller stores for others (descriptions, answers): control characters, which would act
// on a later reader's terminal, become blanks.
std::string storedText(const std::string &typed, size_t maxLength);

// The cut-off date typed as MM-DD-YY (a two-digit year below 80 is 20YY; a four-digit year, or
// the program's own three-digit form "12-30-126", are taken as they are) as YYMMDD with YY the
// year less 1980, or nothing when it is no date.
std::optional<int> cutoffDate(const std::string &typed);
// A DOS date word as YYMMDD with YY the year less 1980.
int dosDateKey(uint16_t dosDate);

} // namespace host
