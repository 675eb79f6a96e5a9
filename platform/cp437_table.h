// The code page 437 glyph table, kept apart from the lookups in cp437.cpp. The table source is
// generated (python3's cp437 codec plus the PC's control-code glyphs) and committed as it is.
#pragma once

namespace platform {

// Index: the code page 437 byte; value: the Unicode code point of its glyph.
extern const char32_t kCp437ToUnicode[256];

} // namespace platform
