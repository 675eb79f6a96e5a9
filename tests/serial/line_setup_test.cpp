// Start-up and shutdown of the line: the modem initialisation unless restarted, and the shutdown
// order (configured settings back, DTR/RTS down unless kept, line given up).
#include <gtest/gtest.h>

#include "serial/line_setup.h"
#include "serial/modem.h"
#include "tests/serial/port_fixture.h"

namespace {

class LineSetupTest : public PortFixture {
protected:
  // Works without an activity log. The port, settings and status line belong to the base fixture
  // and so exist before the modem that refers to them.
  serial::Modem modem{services, settings, port, &status, nullptr};
};

TEST_F(LineSetupTest, StartUpSendsTheInitialisationUnlessRestarted) {
  // The restarted pass has to come first: it expects row 11 to be blank, and the fresh start
  // leaves its message there, as nothing clears the screen between the passes.
  for (bool restarted : {true, false}) {
    SCOPED_TRACE(restarted ? "restarted" : "fresh start");
    openPort();
    serial::initializeModem(modem, screen, settings, restarted);
    EXPECT_EQ(remoteReceives(), restarted ? "" : "AT V1 Q0 E0 X1 S0=0 S2=43\r");
    EXPECT_EQ(screen.grid.rowText(11).substr(30, 18),
              restarted ? std::string(18, ' ') : "Initializing Modem");
  }
}

TEST_F(LineSetupTest, ShutdownRestoresTheConfiguredLineAndDropsDtrUnlessKept) {
  settings.BA = 9600;
  settings.DA = 7;
  settings.PA = platform::kParityEven;
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "-D" : "default");
    // Opened at 2400 with 8 data bits and no parity, so that each of the three configured values
    // differs and must really be set by the shutdown.
    openPort(2400);
    serial::shutdownLine(port, settings, keep);
    FakeLinePair::Control line = pair.control(0);
    EXPECT_EQ(line.speed, 9600);
    EXPECT_EQ(line.dataBits, 7);
    EXPECT_EQ(line.parity, platform::kParityEven);
    EXPECT_EQ(line.dtr, keep);
    EXPECT_EQ(line.rts, keep);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.line(), nullptr);
  }
}

} // namespace
