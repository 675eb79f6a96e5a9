// The layouts of the transfer description and of the bidirectional program's files: token
// splitting and cutting, transfer lengths and their time bytes, path-list records, bipath.
#include "bidriver/bimodem_files.h"

#include <gtest/gtest.h>

#include <string>

using namespace bidriver;

namespace {

// The NUL is appended as a char because a string literal converted to std::string would end there
// and lose what follows. Bytes 1 and 31 stand next to blanks and must vanish instead of becoming a
// file name.
TEST(TwowayTokens, SplitAtEveryByteOf32OrLess) {
  // CR LF, blanks, tabs and NULs all separate; a letter above 127 does not.
  std::string bytes = std::string("MAIL\r\nC:\\UP\t\tC:\\DN\\QK$WORK$\r\n") + '\0' +
                      " a.zip \x01\x1f b\x82.txt\r\n";
  Twoway t = parseTwoway(bytes);
  EXPECT_EQ(t.modeToken, "MAIL");
  EXPECT_EQ(t.sendPath, "C:\\UP");
  EXPECT_EQ(t.recvPath, "C:\\DN\\QK$WORK$");
  EXPECT_EQ(t.files, (std::vector<std::string>{"a.zip", "b\x82.txt"}));
}

// The surplus of a long token is dropped up to the next separator. If the 20 characters cut from
// the first path were taken as a token, recvPath would hold those instead of 80.
TEST(TwowayTokens, LongTokensAreCutToTheirFields) {
  std::string mode = "HOST:45" + std::string(40, '9');
  std::string path(100, 'p');
  std::string file(90, 'f');
  Twoway t = parseTwoway(mode + " " + path + " " + path + "x " + file + "\r\n");
  EXPECT_EQ(t.modeToken, mode.substr(0, 31));
  EXPECT_EQ(t.sendPath, std::string(80, 'p'));
  EXPECT_EQ(t.recvPath, std::string(80, 'p'));
  ASSERT_EQ(t.files.size(), 1u);
  EXPECT_EQ(t.files[0], std::string(80, 'f'));
}

TEST(TwowayTokens, MissingTokensAreEmpty) {
  for (std::string bytes : {"", "\r\n \r\n", "TERM"}) {
    Twoway t = parseTwoway(bytes);
    EXPECT_EQ(t.sendPath, "") << bytes;
    EXPECT_EQ(t.recvPath, "") << bytes;
    EXPECT_TRUE(t.files.empty()) << bytes;
  }
}

TEST(TransferLength, ByModeWord) {
  struct Case {
    const char *mode;
    const char *word;
    int minutes;
    std::array<uint8_t, 4> bytes;
  };
  const Case cases[] = {
      {"TERM", "TERM", 720, {0, 0, 0, 12}},
      {"TERMINAL", "TERM", 720, {0, 0, 0, 12}},
      {"HOST:45", "HOST", 45, {0, 0, 45, 0}},
      {"HOST:125", "HOST", 125, {0, 0, 5, 2}},
      {"HOST;90x", "HOST", 90, {0, 0, 30, 1}}, // any fifth character; the number stops at x
      {"HOST", "HOST", 0, {0, 0, 0, 0}},
      {"HOST:", "HOST", 0, {0, 0, 0, 0}},
      {"HOST:abc", "HOST", 0, {0, 0, 0, 0}},
      {"HOST:-30", "HOST", 0, {0, 0, 0, 0}},
      // A length the two bytes cannot hold stops at 255 hours 59 minutes instead of wrapping.
      {"HOST:99999999999999999999", "HOST", kMaxMinutes, {0, 0, 59, 255}},
      {"MAIL", "MAIL", 120, {0, 0, 0, 2}},
      {"mail", "mail", 120, {0, 0, 0, 2}},
      {"", "", 120, {0, 0, 0, 2}},
  };
  // The third byte holds minutes and the fourth hours: 125 is 2 * 60 + 5, so its bytes end in 5,
  // 2. The largest length is 255 * 60 + 59 = 15359 minutes.
  for (const Case &c : cases) {
    Twoway t;
    t.modeToken = c.mode;
    EXPECT_EQ(modeWord(t), c.word) << c.mode;
    EXPECT_EQ(transferMinutes(t), c.minutes) << c.mode;
    EXPECT_EQ(timeBytes(transferMinutes(t)), c.bytes) << c.mode;
  }
}

TEST(PathList, RecordLayout) {
  std::string r = pthRecord("C:\\FILES\\A.ZIP");
  ASSERT_EQ(r.size(), kPthRecordSize);
  EXPECT_EQ(r.substr(0, 8), "U       ");
  EXPECT_EQ(r.substr(8, 14), "C:\\FILES\\A.ZIP");
  EXPECT_EQ(r.find_first_not_of(' ', 8 + 14), std::string::npos);

  // The name field starts at byte 8 and is 80 wide, so 20 of these 100 characters are dropped. The
  // 160 blanks from byte 88 on bring the record to 248 bytes.
  std::string longName(100, 'n');
  r = pthRecord(longName);
  ASSERT_EQ(r.size(), kPthRecordSize);
  EXPECT_EQ(r.substr(8, 80), std::string(80, 'n'));
  EXPECT_EQ(r.substr(88), std::string(160, ' '));
}

// Either kind of slash at the end counts as the separator, but the one added is a backslash even
// after forward slashes. An empty path therefore becomes a single backslash.
TEST(Bipath, TrailingSeparatorAddedAndCaseKept) {
  struct Case {
    const char *given;
    const char *normal;
  };
  const Case cases[] = {
      {"C:\\BI", "C:\\BI\\"},
      {"C:\\BI\\", "C:\\BI\\"},
      {"/home/Sysop/BiModem", "/home/Sysop/BiModem\\"},
      {"/home/Sysop/BiModem/", "/home/Sysop/BiModem/"},
      {"", "\\"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(normaliseBipath(c.given), c.normal) << c.given;
  EXPECT_EQ(logLine("C:\\BI\\"), "L C:\\BI\\BIMODEM.LOG\r\n");
}

} // namespace
