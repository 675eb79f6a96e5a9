// The Program's channel on a fake line and the virtual clock: what is sent reaches the line,
// the line's bytes and the typed keys come in one at a time, the wait ends at the first input or
// at its deadline, and cable mode has a carrier that never drops and no hang-up.
#include <gtest/gtest.h>

#include "platform/headless_console.h"
#include "screen/keyboard.h"
#include "serial/modem.h"
#include "serial/port_channel.h"
#include "tests/serial/port_fixture.h"

namespace {

class PortChannelTest : public PortFixture {
protected:
  PortChannelTest() {
    services.addWaitable(&console.input());
    openPort();
  }
  platform::HeadlessConsole console;
  screen::Keyboard keyboard{console, services, screen, status};
  serial::Modem modem{services, settings, port, &status, nullptr};
  serial::PortChannel channel{services, screen, keyboard, port, modem};
};

TEST_F(PortChannelTest, BytesOutAndInAndKeysIn) {
  channel.sendRemote(std::string_view("AT\0\r", 4));
  EXPECT_EQ(remoteReceives(), std::string("AT\0\r", 4));
  EXPECT_FALSE(channel.remoteByte());
  remoteSends("ok");
  services.serviceAll();
  EXPECT_EQ(channel.remoteByte(), uint8_t('o'));
  EXPECT_EQ(channel.remoteByte(), uint8_t('k'));
  EXPECT_FALSE(channel.remoteByte());

  EXPECT_FALSE(channel.localKey());
  console.pushText("x");
  std::optional<platform::KeyCode> key = channel.localKey();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ch(), 'x');
}

TEST_F(PortChannelTest, WaitEndsAtTheFirstInputOrAtTheDeadline) {
  int64_t start = channel.nowMs();
  channel.waitInput(start + 5000);
  EXPECT_EQ(channel.nowMs(), start + 5000);

  remoteSends("r");
  start = channel.nowMs();
  channel.waitInput(start + 5000);
  EXPECT_LT(channel.nowMs(), start + 5000);
  EXPECT_EQ(channel.remoteByte(), uint8_t('r'));

  console.pushText("k");
  start = channel.nowMs();
  channel.waitInput(start + 5000);
  EXPECT_EQ(channel.nowMs(), start);
}

TEST_F(PortChannelTest, CarrierFollowsTheLineUnlessCableModeForcesIt) {
  struct Case {
    const char *fc;
    bool lineCarrier, carrier;
  };
  for (const Case &c :
       {Case{"FALSE", true, true}, Case{"FALSE", false, false}, Case{"TRUE", false, true}}) {
    SCOPED_TRACE(std::string(c.fc) + (c.lineCarrier ? " up" : " down"));
    settings.FC = c.fc;
    pair.setCarrier(0, c.lineCarrier);
    clock.advance(1000); // past the short dips that carrierPresent ignores
    EXPECT_EQ(channel.carrier(), c.carrier);
  }
}

TEST_F(PortChannelTest, CableModeNeverHangsUp) {
  modem.cableMode = true;
  pair.setCarrier(0, true);
  const size_t events = pair.control(0).events.size();
  channel.hangUp();
  EXPECT_EQ(pair.control(0).events.size(), events); // DTR stays up
  EXPECT_EQ(remoteReceives(), "");                  // and no hang-up string went out
}

// In host mode the goodbye that is still queued goes out whole before DTR drops, and nothing
// but the drop reaches the line (no hang-up string, no set-up string: the waiting side sets the
// modem up again); out of host mode the hang-up is the modem's, which cuts the queue short.
TEST_F(PortChannelTest, HostModeHangUpSendsTheGoodbyeThenDropsDtr) {
  struct Case {
    bool hostMode;
    const char *remoteGets;
    std::vector<std::string> lineEvents;
  };
  const std::vector<std::string> dtrDropped{"dtr 0", "rts 0", "dtr 1", "rts 1"};
  for (const Case &c : {Case{true, "Goodbye", dtrDropped},
                        Case{false, "AT V1 Q0 E0 X1 S0=0 S2=43\r", dtrDropped}}) {
    SCOPED_TRACE(c.hostMode ? "host mode" : "terminal mode");
    pair.modem = true; // the built-in modem: its own hang-up drops what is queued
    state.mode = c.hostMode ? core::ProgramMode::Host : core::ProgramMode::Terminal;
    remoteReceives();
    pair.setCapacity(1, 0); // the remote takes nothing yet: the goodbye waits in the ring
    port.sendText("Goodbye");
    pair.setCapacity(1, 1 << 20);
    const size_t before = pair.control(0).events.size();
    channel.hangUp();
    EXPECT_EQ(remoteReceives(), c.remoteGets);
    std::vector<std::string> events = pair.control(0).events;
    EXPECT_EQ(std::vector<std::string>(events.begin() + before, events.end()), c.lineEvents);
  }
}

// A caller's colours reach the sysop's screen as colours, not as escape characters; a sequence
// split between two texts is still one.
TEST_F(PortChannelTest, ColourSequencesColourTheLocalScreen) {
  screen.setColors(7, 0);
  screen.gotoXY(1, 1);
  channel.showLocal("a\x1b[0;32;40mb\x1b[1;36");
  channel.showLocal("mc\x1b[0md\x1b[2Je\x1b[44;5mf");
  const struct {
    char ch;
    uint8_t attr;
  } cells[] = {{'a', 0x07}, {'b', 0x02}, {'c', 0x0B}, {'d', 0x07}, {'e', 0x07}, {'f', 0x97}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(cells[i].ch);
    EXPECT_EQ(screen.grid.at(i + 1, 1).ch, cells[i].ch);
    EXPECT_EQ(screen.grid.at(i + 1, 1).attr, cells[i].attr);
  }
  EXPECT_EQ(screen.grid.at(7, 1).ch, ' ');
}

} // namespace
