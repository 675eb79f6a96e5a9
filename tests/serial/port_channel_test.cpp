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

} // namespace
