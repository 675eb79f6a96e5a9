// The password file's lines, class lines, authorisation lists and refused names.
#include "host/password_file.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(PasswordFileTest, LinesWithAndWithoutLimits) {
  // The limits come back padded to two digits (1:00 as 01:00), and the password and names in upper
  // case, whatever the line's own case.
  auto p =
      parsePasswordLine("SA [1:00,3,2:30,C:\\UP\\SYSOP] secret SY,DN,UP,PR john smith 5551234\r\n");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->level, 'S');
  EXPECT_EQ(p->classLetter, 'A');
  EXPECT_EQ(p->sessionLimit, "01:00");
  EXPECT_EQ(p->dailyCalls, 3);
  EXPECT_EQ(p->dailyMinutes, "02:30");
  EXPECT_EQ(p->uploadPath, "C:\\UP\\SYSOP");
  EXPECT_EQ(p->password, "SECRET");
  EXPECT_EQ(p->authList, "SY,DN,UP,PR");
  EXPECT_EQ(p->firstName, "JOHN");
  EXPECT_EQ(p->lastName, "SMITH");
  EXPECT_EQ(p->callBack, "5551234");
  EXPECT_TRUE(p->forOneCaller());

  // Without brackets or a list the defaults apply: a blank class, 1000 calls, and a daily limit
  // that counts as 1440 minutes, a full day of 24 * 60.
  p = parsePasswordLine("B  letmein");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->classLetter, ' ');
  EXPECT_EQ(p->sessionLimit, "99:60");
  EXPECT_EQ(p->dailyCalls, 1000);
  EXPECT_EQ(limitMinutes(p->dailyMinutes), 1440);
  EXPECT_EQ(p->authList, "DN,UP,PR");
  EXPECT_FALSE(p->forOneCaller());

  // CLASS in the password's place marks a class line. Limits left out of the brackets keep their
  // defaults.
  p = parsePasswordLine("C [0:45] CLASS DN,MS");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->isClass());
  EXPECT_EQ(p->sessionLimit, "00:45");
  EXPECT_EQ(p->dailyCalls, 1000);

  // A level without a password is no entry, with or without limits. So of the four lines below,
  // the blank one and "Z" are dropped and two remain.
  EXPECT_FALSE(parsePasswordLine("B"));
  EXPECT_FALSE(parsePasswordLine("B [1:00]"));
  EXPECT_EQ(parsePasswordFile("B x\r\n\r\nZ\r\nC y DN\r\n").size(), 2u);
}

TEST(PasswordFileTest, AuthorisationListsSwitchOnPermissions) {
  EXPECT_EQ(permissionsOf("DN,UP,PR"), kDownload | kUpload | kPrivateMail);
  EXPECT_EQ(permissionsOf("sy,nl"), kSysop | kNoList);
  EXPECT_EQ(permissionsOf(""), 0);
}

TEST(PasswordFileTest, RefusedNamesMatchAWholeNameWithWildcards) {
  EXPECT_TRUE(trashcanMatches("SYSOP\r\n", "Sysop", "Smith"));
  EXPECT_TRUE(trashcanMatches("F??K", "John", "Fork"));
  EXPECT_FALSE(trashcanMatches("F??K", "John", "Forks"));
  EXPECT_FALSE(trashcanMatches("JO", "John", "Smith"));
  EXPECT_FALSE(trashcanMatches("", "", ""));
}

} // namespace
} // namespace host
