// What a transfer costs the screen and the keyboard on a fast line (virtual clock, our sender
// against our receiver): the status row is redrawn at most about ten times a second and still
// ends on the file's totals, and the abort check looks at the keys once a block and still sees
// an Esc.
#include <cstdio>

#include "tests/transfer/protocol_fixture.h"

namespace {

using namespace transfer;

class StatusPace : public TransferPair {
protected:
  static constexpr int kBlocks = 100; // 1k blocks
  static constexpr long kFast = 921600;

  void SetUp() override {
    sendDir.write("BIG.BIN", randomBytes(kBlocks * 1024, 3));
    // No port programs this speed (it would run at 1200): the wire is set to it instead.
    wireBps = kFast;
  }

  static std::string row6(const Node &n) {
    std::string row;
    for (int col = 6; col <= 59; ++col)
      row += char(n.screen.grid.at(col, 6).ch);
    return row;
  }
  static void fast(Node &n) { n.port.configure(kFast, kFast, 1, 8, platform::kParityNone); }
};

TEST_F(StatusPace, TheRowIsRedrawnAtMostTenTimesASecondAndEndsOnTheTotals) {
  struct Side {
    std::vector<std::string> rows; // each change of the data row, as the screen showed it
    int64_t begun = 0, ended = 0;
  } sender, receiver;
  auto watch = [](Node &n, Side &side) {
    n.services.setPresenter([&n, &side] {
      std::string row = row6(n);
      if (side.rows.empty() || side.rows.back() != row)
        side.rows.push_back(row);
    });
    side.begun = n.services.clock().nowMs();
  };
  Outcome out{};
  runBoth(
      [&](Node &n) {
        fast(n);
        watch(n, sender);
        n.transfer.selectProtocol(ProtocolCode::Ymodem);
        out.sent = n.transfer.sendFiles({"", {{"BIG.BIN", 1}}});
        sender.ended = n.services.clock().nowMs();
      },
      [&](Node &n) {
        fast(n);
        watch(n, receiver);
        n.transfer.selectProtocol(ProtocolCode::Ymodem, Direction::Receive);
        out.received = n.transfer.receiveFiles(recvDir.path() + "/BIG.BIN");
        receiver.ended = n.services.clock().nowMs();
      });
  ASSERT_EQ(out.sent, TransferResult::Done);
  ASSERT_EQ(out.received, TransferResult::Done);
  for (const Side *side : {&sender, &receiver}) {
    SCOPED_TRACE(side == &sender ? "sender" : "receiver");
    ASSERT_FALSE(side->rows.empty());
    // The blank row before the box, then at most one row per 100 ms and the last one.
    EXPECT_LE(side->rows.size(), size_t((side->ended - side->begun) / 100 + 3));
    char total[8];
    std::snprintf(total, sizeof total, "%5d", kBlocks * 8);
    EXPECT_EQ(side->rows.back().substr(0, 5), total);
  }
}

TEST_F(StatusPace, TheAbortCheckLooksOnceABlockAndStillSeesEsc) {
  struct Case {
    int escAtLook; // 0: no key
    TransferResult sent;
  } cases[] = {{0, TransferResult::Done}, {50, TransferResult::Canceled}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.escAtLook);
    int looks = 0;
    std::vector<platform::KeyCode> keys;
    Outcome out{};
    runBoth(
        [&](Node &n) {
          fast(n);
          n.services.hooks.keyHit = [&] {
            if (++looks == c.escAtLook)
              keys = {platform::KeyCode::plain('n'), platform::KeyCode::plain(27)};
            return !keys.empty();
          };
          n.services.hooks.readKey = [&] {
            platform::KeyCode k = keys.empty() ? platform::KeyCode{} : keys.back();
            if (!keys.empty())
              keys.pop_back();
            return k;
          };
          n.transfer.selectProtocol(ProtocolCode::Ymodem);
          out.sent = n.transfer.sendFiles({"", {{"BIG.BIN", 1}}});
        },
        [&](Node &n) {
          fast(n);
          n.transfer.selectProtocol(ProtocolCode::Ymodem, Direction::Receive);
          out.received = n.transfer.receiveFiles(recvDir.path() + "/BIG.BIN");
        });
    EXPECT_EQ(out.sent, c.sent);
    if (c.escAtLook == 0) {
      EXPECT_EQ(out.received, TransferResult::Done);
      EXPECT_LE(looks, kBlocks + 10);
    }
  }
}

} // namespace
