// Code page 437 glyphs: known bytes both ways, and every high byte surviving the round trip.
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct Glyph {
  uint8_t byte;
  char32_t cp;
};

TEST(Cp437Test, KnownGlyphs) {
  const Glyph glyphs[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x10, U'\u25BA'},
      {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7F, U'\u2302'},
      {0x82, U'\u00E9'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Glyph &g : glyphs)
    EXPECT_EQ(cp437ToUnicode(g.byte), g.cp) << int(g.byte);
}

TEST(Cp437Test, ReverseLookup) {
  EXPECT_EQ(unicodeToCp437(U'a'), 'a');
  EXPECT_EQ(unicodeToCp437(U'\x1b'), 27); // ASCII controls are themselves
  EXPECT_EQ(unicodeToCp437(U'\u00E9'), 0x82);
  EXPECT_EQ(unicodeToCp437(U'\u2554'), 0xC9);
  EXPECT_EQ(unicodeToCp437(U'\u263A'), 0x01);
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), -1); // the euro sign is not in the set
  EXPECT_EQ(unicodeToCp437(U'\U0001F600'), -1);
}

TEST(Cp437Test, HighBytesRoundTrip) {
  for (int b = 0x80; b <= 0xFF; ++b)
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(uint8_t(b))), b) << b;
}

} // namespace
} // namespace platform
