// The headless console as tests and host mode use it: frames are readable after present(), keys
// typed as bytes decode like a terminal's, and the input waitable tells a wait when keys are there.
#include "platform/headless_console.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HeadlessConsoleTest, PresentKeepsTheFrame) {
  HeadlessConsole con;
  CellGrid g;
  g.at(1, 1) = {'H', 0x1E};
  g.at(2, 1) = {0xCD, 0x07};
  g.at(80, 25) = {'Z', 0x70};
  con.present(g, {5, 7, CursorShape::Block});
  g.at(1, 1).ch = 'X'; // the console holds a copy, not the caller's grid
  EXPECT_EQ(con.presentCount(), 1);
  EXPECT_EQ(con.rowText(1).substr(0, 3), std::string("H\xCD "));
  EXPECT_EQ(con.grid().at(1, 1).attr, 0x1E);
  EXPECT_EQ(con.rowText(25).back(), 'Z');
  EXPECT_EQ(con.rowText(26), ""); // out of range reads as nothing
  EXPECT_EQ(con.cursor().col, 5);
  EXPECT_EQ(con.cursor().shape, CursorShape::Block);
}

TEST(HeadlessConsoleTest, KeysInOrderAndInputPending) {
  HeadlessConsole con;
  EXPECT_FALSE(con.input().inputPending());
  EXPECT_FALSE(con.readKey());
  con.pushText("a\n");
  con.pushBytes("\x1b[A\x1b");
  con.pushKey(KeyCode::extended(scan::kAltX));
  EXPECT_TRUE(con.input().inputPending());
  const KeyCode expected[] = {KeyCode::plain('a'), KeyCode::plain(13), KeyCode::extended(scan::kUp),
                              KeyCode::plain(27), KeyCode::extended(scan::kAltX)};
  for (const KeyCode &k : expected)
    EXPECT_EQ(con.readKey(), k);
  EXPECT_FALSE(con.readKey());
  EXPECT_FALSE(con.input().inputPending());
}

TEST(HeadlessConsoleTest, BellAndPlainLines) {
  HeadlessConsole con;
  con.bell();
  con.bell();
  con.printPlain("Program aborted!");
  EXPECT_EQ(con.bellCount(), 2);
  EXPECT_EQ(con.plainLines(), std::vector<std::string>{"Program aborted!"});
}

} // namespace
} // namespace platform
