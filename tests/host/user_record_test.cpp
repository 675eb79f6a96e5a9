// Proper case of names and cities, and the user record's fields kept within their bytes.
#include "host/user_record.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ProperCaseTest, NamesAndCities) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"john smith", "John Smith"},
      {"  JOHN    SMITH  ", "John Smith"},
      {"mary-ann o_neil", "Mary-Ann O_Neil"},
      {"springfield,il", "Springfield, Il"},
      {"john j. smith", "John J. Smith"},
      {"mt. st. louis", "Mt. St. Louis"},
      {"a\tb\x01"
       "c",
       "A B C"},
      {"3rd street", "3rd Street"},
      {"", ""},
      {"   ", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(properCase(c.in), c.out) << c.in;
}

TEST(UserRecordTest, FieldsStayWithinTheirBytes) {
  UserRecord r;
  r.setText(UserRecord::kName, std::string(40, 'N'));
  EXPECT_EQ(r.text(UserRecord::kName), std::string(30, 'N'));
  EXPECT_EQ(r.bytes[32], 0);                            // the first call's date is untouched
  r.setText(UserRecord::kFirstDate, "12-30-126", true); // a three-digit year fills the field
  EXPECT_EQ(r.text(UserRecord::kFirstDate), "12-30-126");
  EXPECT_EQ(r.bytes[41], 0);
  r.setText(UserRecord::kFirstTime, "09:30");
  EXPECT_EQ(r.text(UserRecord::kFirstDate), "12-30-126");
  r.setWord(UserRecord::kCalls, 513);
  EXPECT_EQ(r.bytes[66], 1);
  EXPECT_EQ(r.bytes[67], 2);
  r.setCallerNumber(-2);
  EXPECT_EQ(r.callerNumber(), -2);
  r.setCallerNumber(400);
  EXPECT_EQ(r.bytes[150], 144);
  EXPECT_EQ(r.bytes[151], 1);
  EXPECT_EQ(r.word(UserRecord::kCalls), 513);
}

} // namespace
} // namespace host
