// The key decoder against the byte sequences real terminals send: one table of bursts and the
// keys they must give, then the cases where time matters (a lone Esc, a sequence split by a
// pause) and hostile input.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

KeyCode ext(uint8_t s) {
  return KeyCode::extended(s);
}
KeyCode key(uint8_t c) {
  return KeyCode::plain(c);
}

std::vector<KeyCode> drain(KeyDecoder &d) {
  std::vector<KeyCode> out;
  while (auto k = d.pop())
    out.push_back(*k);
  return out;
}

std::string show(const std::vector<KeyCode> &keys) {
  std::string s;
  char buf[16];
  for (const KeyCode &k : keys) {
    snprintf(buf, sizeof buf, k.isExtended() ? "[x%02X]" : "[%d]",
             k.isExtended() ? k.scan() : k.ch());
    s += buf;
  }
  return s;
}

// Feeds one burst at t=0, then lets the pause after it settle anything half read.
std::vector<KeyCode> decodeBurst(const std::string &bytes) {
  KeyDecoder d;
  d.feed(bytes, 0);
  d.flush(KeyDecoder::kEscTimeoutMs);
  return drain(d);
}

struct Case {
  const char *name;
  std::string bytes;
  std::vector<KeyCode> keys;
};

const std::vector<Case> kCases = {
    // Plain characters and the keys that arrive as control codes.
    {"letters", "aZ", {key('a'), key('Z')}},
    {"ctrl letters are themselves", "\x02\x03\x1a", {key(2), key(3), key(26)}},
    {"backspace as DEL or BS", "\x7f\x08", {key(8), key(8)}},
    {"enter as CR or LF", "\r\n", {key(13), key(13)}},
    {"tab", "\t", {key(9)}},
    {"ctrl-space is the NUL key", std::string(1, '\0'), {ext(0xFF)}},
    // Alt keys: ESC + the key.
    {"alt letters",
     "\x1bq\x1bp\x1b"
     "a\x1bl\x1bz\x1bm\x1b"
     "d",
     {ext(0x10), ext(0x19), ext(0x1E), ext(0x26), ext(0x2C), ext(0x32), ext(0x20)}},
    {"alt shifted letter", "\x1bX", {ext(scan::kAltX)}},
    {"alt digits",
     "\x1b"
     "1\x1b"
     "9\x1b"
     "0",
     {ext(0x78), ext(0x80), ext(0x81)}},
    {"alt minus and equals", "\x1b-\x1b=", {ext(0x82), ext(0x83)}},
    {"alt with an unbound key is dropped",
     "\x1b.\x1b\r"
     "a",
     {key('a')}},
    // The command prefix: Ctrl-A and the key for terminals that send no Esc with Alt.
    {"ctrl-a letters and digits are alt keys",
     "\x01h\x01X\x01"
     "3\x01-",
     {ext(0x23), ext(scan::kAltX), ext(scan::kAlt1 + 2), ext(scan::kAltMinus)}},
    {"ctrl-a twice is ctrl-a", "\x01\x01\x01\x01", {key(1), key(1)}},
    {"ctrl-a with an unbound key is dropped",
     "\x01.\x01\r"
     "a",
     {key('a')}},
    {"esc after ctrl-a is itself", "\x01\x1b[A\x01\x1b", {ext(0x48), key(27)}},
    // Function keys in every form.
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E)}},
    {"F1-F5 tilde",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E), ext(0x3F)}},
    {"F6-F12 tilde",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {ext(0x40), ext(0x41), ext(0x42), ext(0x43), ext(0x44), ext(0x85), ext(0x86)}},
    {"F1-F5 linux console",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E), ext(0x3F)}},
    {"shift F keys",
     "\x1b[1;2P\x1b[1;2S\x1b[15;2~\x1b[21;2~\x1b[23;2~\x1b[24;2~",
     {ext(0x54), ext(0x57), ext(0x58), ext(0x5D), ext(0x87), ext(0x88)}},
    {"ctrl F keys",
     "\x1b[1;5P\x1b[15;5~\x1b[21;5~\x1b[23;5~",
     {ext(0x5E), ext(0x62), ext(0x67), ext(0x89)}},
    {"ctrl F12 is ctrl-prtsc", "\x1b[24;5~", {ext(scan::kCtrlPrtSc)}},
    {"alt F keys",
     "\x1b[1;3P\x1b[21;3~\x1b[23;3~\x1b[24;3~",
     {ext(0x68), ext(0x71), ext(0x8B), ext(0x8C)}},
    {"modifier in SS3", "\x1bO2P\x1bO5Q", {ext(0x54), ext(0x5F)}},
    {"alt beats ctrl beats shift",
     "\x1b[1;7P\x1b[1;6P\x1b[1;9P",
     {ext(0x68), ext(0x5E), ext(0x68)}},
    // Cursor and editing keys.
    {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {ext(0x48), ext(0x50), ext(0x4D), ext(0x4B)}},
    {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {ext(0x48), ext(0x50), ext(0x4D), ext(0x4B)}},
    {"home end",
     "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     {ext(0x47), ext(0x4F), ext(0x47), ext(0x4F), ext(0x47), ext(0x4F), ext(0x47), ext(0x4F)}},
    {"ins del pgup pgdn",
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {ext(0x52), ext(0x53), ext(0x49), ext(0x51)}},
    {"ctrl editing keys",
     "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~",
     {ext(0x73), ext(0x74), ext(0x75), ext(0x76), ext(0x77), ext(0x84)}},
    {"alt arrows",
     "\x1b[1;3A\x1b[1;3B\x1b[1;3D\x1b[1;3C",
     {ext(0x98), ext(0xA0), ext(0x9B), ext(0x9D)}},
    {"shift arrows are plain", "\x1b[1;2A\x1b[1;2D", {ext(0x48), ext(0x4B)}},
    {"shift tab", "\x1b[Z", {ext(scan::kShiftTab)}},
    // Esc itself.
    {"lone esc", "\x1b", {key(27)}},
    {"esc esc starts over", "\x1b\x1b[A", {key(27), ext(0x48)}},
    {"double esc", "\x1b\x1b", {key(27), key(27)}},
    // Typed text beyond ASCII.
    {"utf8 e acute", "\xc3\xa9", {key(0x82)}},
    {"utf8 box and nbsp", "\xe2\x95\x94\xc2\xa0", {key(0xC9), key(0xFF)}},
    {"utf8 unmapped dropped",
     "\xe2\x82\xac"
     "b",
     {key('b')}},
    {"utf8 picture glyph is no control key",
     "\xe2\x99\xa5"
     "c",
     {key('c')}},
    {"utf8 broken",
     "\xc3"
     "a\x80\xff"
     "b\xe0\x80\x80",
     {key('a'), key('b')}},
    // Sequences the program does not know are dropped whole.
    {"unknown tilde", "\x1b[99~x", {key('x')}},
    {"bracketed paste markers", "\x1b[200~hi\x1b[201~", {key('h'), key('i')}},
    {"private and mouse", "\x1b[?1;2c\x1b[<0;3;4Mq", {key('q')}},
    {"bad modifier", "\x1b[1;77A\x1b[1;0Ay", {key('y')}},
    {"overlong garbage then a", "\x1b[" + std::string(40, '1') + "~a", {key('a')}},
    {"sequence cut by a control byte", "\x1b[1;\x03", {key(3)}},
    {"esc then utf8", "\x1b\xc3\xa9", {key(27), key(0x82)}},
};

TEST(KeyDecoderTest, DecodesTerminalSequences) {
  for (const Case &c : kCases) {
    EXPECT_EQ(show(decodeBurst(c.bytes)), show(c.keys)) << c.name;
  }
}

TEST(KeyDecoderTest, LoneEscWaitsForItsTimeout) {
  KeyDecoder d;
  EXPECT_EQ(d.pendingDeadline(), kNever);
  d.feed(0x1b, 1000);
  EXPECT_EQ(d.pendingDeadline(), 1000 + KeyDecoder::kEscTimeoutMs);
  d.flush(1049);
  EXPECT_FALSE(d.pop()); // still possibly the start of a sequence
  d.flush(1050);
  EXPECT_EQ(show(drain(d)), show({key(27)}));
  EXPECT_EQ(d.pendingDeadline(), kNever);
}

TEST(KeyDecoderTest, ByteAfterThePauseIsNotPartOfTheSequence) {
  KeyDecoder d;
  d.feed(0x1b, 0);
  d.feed('x', 80); // Esc, then x typed later: not Alt-X
  EXPECT_EQ(show(drain(d)), show({key(27), key('x')}));
}

TEST(KeyDecoderTest, CommandPrefixWaitsForItsKeyAsLongAsItTakes) {
  KeyDecoder d;
  d.feed(0x01, 0);
  EXPECT_EQ(d.pendingDeadline(), kNever); // nothing to settle: no wake-ups while it waits
  d.flush(60000);
  d.flushAll(); // a headless console settling its burst keeps the prefix too
  EXPECT_FALSE(d.pop());
  d.feed('x', 60000);
  EXPECT_EQ(show(drain(d)), show({ext(scan::kAltX)}));
}

TEST(KeyDecoderTest, SequenceSplitWithinTheTimeoutStillDecodes) {
  KeyDecoder d;
  d.feed(0x1b, 0);
  d.feed('[', 30);
  d.feed('2', 60);
  d.feed("4;5~", 90);
  EXPECT_EQ(show(drain(d)), show({ext(scan::kCtrlPrtSc)}));
}

TEST(KeyDecoderTest, UnfinishedSequenceIsDeliveredAsItsKeys) {
  KeyDecoder d;
  d.feed("\x1b[1", 0);
  EXPECT_FALSE(d.pop());
  d.flush(KeyDecoder::kEscTimeoutMs);
  EXPECT_EQ(show(drain(d)), show({key(27), key('['), key('1')}));
}

TEST(KeyDecoderTest, OverlongSequenceIsDroppedEvenWhenItNeverEnds) {
  KeyDecoder d;
  d.feed("\x1b[" + std::string(1000, ';'), 0);
  EXPECT_FALSE(d.pop());
  d.flush(KeyDecoder::kEscTimeoutMs);
  EXPECT_FALSE(d.pop());
  d.feed('a', 200);
  EXPECT_EQ(show(drain(d)), show({key('a')}));
}

TEST(KeyDecoderTest, EveryByteValueIsSafe) {
  // Random-looking noise in all 256 values must neither crash nor leave the decoder stuck.
  KeyDecoder d;
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245 + 12345;
    d.feed(uint8_t(x >> 16), i / 10);
    while (d.pop()) {
    }
  }
  d.flush(kNever - 1);
  while (d.pop()) {
  }
  d.feed('z', kNever - 1);
  EXPECT_EQ(show(drain(d)), show({key('z')}));
}

} // namespace
} // namespace platform
