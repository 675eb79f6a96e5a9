// Personal passwords in the user record: a hashed record holds no clear text and matches only
// its password (in any case), an old clear record still matches and is told apart, and the
// record's other fields are left alone.
#include "host/password.h"

#include <gtest/gtest.h>

#include <cstring>

namespace host {
namespace {

std::vector<uint8_t> record() {
  std::vector<uint8_t> r(176, 0);
  std::memcpy(&r[1], "JOHN SMITH", 10);
  r[134] = 'B';
  r[154] = 0x12; // the key hash
  r[155] = 0x34;
  return r;
}

TEST(PasswordTest, AHashedRecordHoldsNoClearTextAndMatchesOnlyItsPassword) {
  std::vector<uint8_t> r = record();
  EXPECT_TRUE(password::isEmpty(r));
  ASSERT_TRUE(password::store(r, "Secret7"));
  EXPECT_TRUE(password::isHashed(r));
  EXPECT_FALSE(password::isEmpty(r));
  const std::string bytes(r.begin(), r.end());
  EXPECT_EQ(bytes.find("SECRET7"), std::string::npos);
  EXPECT_EQ(bytes.find("Secret7"), std::string::npos);
  EXPECT_TRUE(password::matches(r, "secret7"));
  EXPECT_TRUE(password::matches(r, "SECRET7"));
  EXPECT_FALSE(password::matches(r, "SECRET"));
  EXPECT_FALSE(password::matches(r, ""));
  // The fields around the password bytes are untouched.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&r[1])), "JOHN SMITH");
  EXPECT_EQ(r[134], 'B');
  EXPECT_EQ(r[154], 0x12);
  EXPECT_EQ(r[155], 0x34);
  EXPECT_EQ(r[135], 0);

  // The same password twice gives two different records: each has its own salt.
  std::vector<uint8_t> again = record();
  ASSERT_TRUE(password::store(again, "Secret7"));
  EXPECT_NE(std::vector<uint8_t>(again.begin() + 113, again.begin() + 134),
            std::vector<uint8_t>(r.begin() + 113, r.begin() + 134));
}

TEST(PasswordTest, AnOldClearRecordStillMatchesAndIsToldApart) {
  std::vector<uint8_t> r = record();
  std::memcpy(&r[113], "OPEN SESAME", 11);
  EXPECT_FALSE(password::isHashed(r));
  EXPECT_FALSE(password::isEmpty(r));
  EXPECT_TRUE(password::matches(r, "open sesame"));
  EXPECT_FALSE(password::matches(r, "OPEN SESAM"));
  EXPECT_FALSE(password::matches(r, "OPEN SESAME!"));
  EXPECT_FALSE(password::matches(r, std::string(40, 'X')));
}

} // namespace
} // namespace host
