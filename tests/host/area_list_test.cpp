// The area lists: a table of lines and what they say, who sees which line, the numbering of the
// visible lines and the areas' names.
#include "host/area_list.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(AreaListTest, LinesAndWhatTheySay) {
  // The marks between the level and the path belong to neither, so ~^ is taken off before the path
  // begins. The path ends at the first blank, and the blanks before the description are dropped.
  AreaLine a = parseAreaLine("*B ~^C:\\BBS\\NET   Net mail area");
  EXPECT_TRUE(a.restricted);
  EXPECT_EQ(a.access, AreaLine::Access::UpTo);
  EXPECT_EQ(a.level, 'B');
  EXPECT_TRUE(a.netMail);
  EXPECT_TRUE(a.noPrivate);
  EXPECT_FALSE(a.privateOnly);
  EXPECT_EQ(a.path, "C:\\BBS\\NET");
  EXPECT_EQ(a.description, "Net mail area");

  // An equals sign before the letter limits the line to that one level, and the letter is stored
  // as a capital.
  a = parseAreaLine("=c $<MSGS/PRIV Private, read only");
  EXPECT_FALSE(a.restricted);
  EXPECT_EQ(a.access, AreaLine::Access::Only);
  EXPECT_EQ(a.level, 'C');
  EXPECT_TRUE(a.privateOnly);
  EXPECT_TRUE(a.readOnly);
  EXPECT_EQ(a.path, "MSGS/PRIV");

  a = parseAreaLine(" /srv/bbs/main");
  EXPECT_EQ(a.access, AreaLine::Access::Everyone);
  EXPECT_EQ(a.path, "/srv/bbs/main");
  EXPECT_EQ(a.description, "");

  a = parseAreaLine("");
  EXPECT_EQ(a.access, AreaLine::Access::Everyone);
  EXPECT_EQ(a.path, "");
}

TEST(AreaListTest, ALevelBCallerSeesWhatTheLevelsAllow) {
  const std::string list = "  MAIN Everyone\r\n"
                           "A ADMIN Level A only and above\r\n"
                           "B BEE Up to B\r\n"
                           "C SEE Up to C\r\n"
                           "=B ONLYB Only B\r\n"
                           "=C ONLYC Only C\r\n"
                           "Z ZED Up to Z\n";
  std::vector<std::string> seen;
  for (const Area &a : visibleAreas(list, 'b', false))
    seen.push_back(std::to_string(a.number) + " " + a.line.path);
  // A plain letter admits callers whose own letter is not later than it, so b is refused by A and
  // admitted by B, C and Z; with an equals sign the letters must match. Numbers are given after
  // this choice, so the hidden ADMIN leaves no gap and BEE is 2.
  EXPECT_EQ(seen, (std::vector<std::string>{"1 MAIN", "2 BEE", "3 SEE", "4 ONLYB", "5 ZED"}));
  EXPECT_EQ(visibleAreas(list, 'Z', true).size(), 7u); // the sysop sees every line
}

TEST(AreaListTest, NamesForThePrompts) {
  EXPECT_EQ(areaName({3, parseAreaLine(" MAIN General discussion")}), "#3 - General discussion");
  EXPECT_EQ(areaName({12, parseAreaLine(" X [Sysop's corner]")}), "[Sysop's corner]");
  // "#1 - " takes 5 of the 82 characters, which leaves 77 of the 100.
  EXPECT_EQ(areaName({1, parseAreaLine(" X " + std::string(100, 'd'))}).size(), 82u);
}

} // namespace
} // namespace host
