// Code page 437, the PC's character set, to and from Unicode. Every byte has a glyph: the control
// codes show the PC's pictures (01h is a smiling face), 00h shows as a blank and FFh as a no-break
// space, so a screen cell can always be drawn.
#pragma once

#include <cstdint>

namespace platform {

// The glyph of a code page 437 byte.
char32_t cp437ToUnicode(uint8_t byte);

// The code page 437 byte whose glyph is `cp`, or -1 when the set has none. ASCII (below 80h)
// maps to itself; the picture glyphs of the control codes map back to those codes, so a caller
// converting typed text decides whether a result below 20h is acceptable.
int unicodeToCp437(char32_t cp);

} // namespace platform
