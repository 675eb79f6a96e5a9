// The engine's watch: the one it is built with is armed each time a transfer begins, in either
// direction, and asked while it runs; a watch that says stop ends the transfer. A scoped watch
// stands in for it and the engine's own is back when the scope ends.
#include <gtest/gtest.h>

#include "core/operation_watch.h"
#include "tests/transfer/protocol_fixture.h"
#include "transfer/transfer_list.h"

namespace {

struct CountingWatch : core::OperationWatch {
  int armed = 0, asked = 0;
  void beginCarrierWatch() override { ++armed; }
  bool checkKeysAndCarrier() override {
    ++asked;
    return false; // as a lost carrier would say
  }
};

class EngineWatch : public ::testing::Test {
protected:
  TempDir dir;
  VirtualClock clock;
  FakeLinePair pair{&clock};
  Node node{clock, pair, 0, dir.path()};
  CountingWatch watch;
  transfer::Transfer engine{node.services, node.settings, node.state, node.port,
                            node.screen,   node.windows,  nullptr,    &watch};
};

TEST_F(EngineWatch, EveryTransferArmsItAndStopsWhenItSaysSo) {
  engine.selectProtocol(transfer::ProtocolCode::Xmodem, transfer::Direction::Receive);
  EXPECT_NE(engine.receiveFiles(dir.file("IN.DAT")), transfer::TransferResult::Done);
  EXPECT_EQ(watch.armed, 1);
  EXPECT_GE(watch.asked, 1);

  dir.write("OUT.DAT", std::string(300, 'x'));
  transfer::TransferList list;
  transfer::expandFileSpec(node.fs, dir.file("OUT.DAT"), list);
  ASSERT_EQ(list.files.size(), 1u);
  engine.selectProtocol(transfer::ProtocolCode::Xmodem, transfer::Direction::Send);
  EXPECT_NE(engine.sendFiles(list), transfer::TransferResult::Done);
  EXPECT_EQ(watch.armed, 2);
}

TEST_F(EngineWatch, AScopedWatchStandsInUntilItsScopeEnds) {
  CountingWatch scoped;
  engine.selectProtocol(transfer::ProtocolCode::Xmodem, transfer::Direction::Receive);
  {
    transfer::Transfer::WatchScope scope(engine, scoped);
    engine.receiveFiles(dir.file("IN.DAT"));
  }
  EXPECT_EQ(scoped.armed, 1);
  EXPECT_EQ(watch.armed, 0);
  engine.receiveFiles(dir.file("IN2.DAT"));
  EXPECT_EQ(scoped.armed, 1);
  EXPECT_EQ(watch.armed, 1);
}

} // namespace
