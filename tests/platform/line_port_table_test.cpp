// The QKCOMn port table: how each setting is read, and the messages for ports that cannot be
// used (not configured, missing, not a terminal).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/port_table.h"
#include "tests/support/virtual_clock.h"

namespace {

using platform::PortSpec;
using Kind = PortSpec::Kind;

TEST(PortTableTest, ReadsEachKindOfSetting) {
  struct Case {
    int port;
    const char *value;
    Kind kind;
    std::string device;
    std::string listenHost; // empty: no listen port
    int listenPort;
  };
  const Case cases[] = {
      {1, nullptr, Kind::Modem, "", "", 0},
      {1, "", Kind::Modem, "", "", 0},
      {2, nullptr, Kind::NotConfigured, "", "", 0},
      {4, "", Kind::NotConfigured, "", "", 0},
      {1, "modem", Kind::Modem, "", "", 0},
      {3, "MODEM:2323", Kind::Modem, "", "127.0.0.1", 2323},
      {1, "modem:0.0.0.0:23", Kind::Modem, "", "0.0.0.0", 23},
      {1, "modem:[::1]:2323", Kind::Modem, "", "::1", 2323},
      {2, "/dev/ttyUSB0", Kind::Device, "/dev/ttyUSB0", "", 0},
      {2, "modems", Kind::Device, "modems", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    PortSpec spec;
    std::string error;
    ASSERT_TRUE(platform::parsePortSpec(c.port, c.value, spec, error)) << error;
    EXPECT_EQ(spec.kind, c.kind);
    EXPECT_EQ(spec.device, c.device);
    // An empty listenHost stands for no listen address at all, so plain "modem" must leave the
    // optional unset rather than filled with defaults.
    EXPECT_EQ(spec.listen.has_value(), !c.listenHost.empty());
    // EXPECT does not stop the test, so a missing address must not be dereferenced here.
    if (spec.listen) {
      EXPECT_EQ(spec.listen->host, c.listenHost);
      EXPECT_EQ(spec.listen->port, c.listenPort);
    }
  }
}

TEST(PortTableTest, RefusesListenAddressesItCannotRead) {
  // In turn: nothing after the colon, a port that is no number, one above 65535, a host with an
  // empty port, and a port with an empty host.
  for (const char *bad : {"modem:", "modem:abc", "modem:99999", "modem:host:", "modem::23"}) {
    SCOPED_TRACE(bad);
    PortSpec spec;
    std::string error;
    EXPECT_FALSE(platform::parsePortSpec(1, bad, spec, error));
    EXPECT_NE(error.find("QKCOM1="), std::string::npos) << error;
  }
}

class OpenPortTest : public ::testing::Test {
protected:
  // The environment belongs to the whole process, and TearDown runs even after a failed ASSERT, so
  // no setting leaks into the next test.
  void TearDown() override {
    for (const char *v : {"QKCOM1", "QKCOM2", "QKCOM3", "QKCOM4", "QKLINEFD", "QKLINETELNET"})
      unsetenv(v);
  }
  VirtualClock clock;
};

TEST_F(OpenPortTest, OpensTheBuiltInModem) {
  unsetenv("QKCOM1");
  std::string error;
  auto line = platform::openPort(1, clock, error);
  ASSERT_TRUE(line) << error;
  EXPECT_TRUE(line->isModem());
  EXPECT_EQ(line->name(), "modem");

  setenv("QKCOM2", "modem:0", 1);
  line = platform::openPort(2, clock, error);
  ASSERT_TRUE(line) << error;
  // Port 0 lets the kernel pick a free port, so only the start of the name is known; rfind from
  // position 0 is a starts-with test.
  EXPECT_EQ(line->name().rfind("modem:127.0.0.1:", 0), 0u) << line->name();
}

TEST_F(OpenPortTest, NamesThePortThatCannotBeUsed) {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("qk-port-table-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  const auto plain = dir / "notatty";
  // The temporary stream closes at the end of this statement, so the file exists before any port
  // is opened.
  std::ofstream(plain) << "x";

  struct Case {
    int port;
    const char *value; // QKCOMn, or null for unset
    std::string mentions;
  };
  const Case cases[] = {
      {2, nullptr, "QKCOM2"},
      {3, plain.c_str(), "not a serial device"},
      {4, "/nonexistent/ttyS9", "/nonexistent/ttyS9"},
      {1, "modem:1.2.3", "QKCOM1="},
      {5, nullptr, "COM5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mentions);
    // Port 5 has no variable to set; its row checks that a number outside the table is refused by
    // name.
    if (c.port <= 4) {
      const std::string var = "QKCOM" + std::to_string(c.port);
      if (c.value)
        setenv(var.c_str(), c.value, 1);
      else
        unsetenv(var.c_str());
    }
    std::string error;
    EXPECT_EQ(platform::openPort(c.port, clock, error), nullptr);
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_NE(error.find("COM" + std::to_string(c.port)), std::string::npos);
  }
  std::filesystem::remove_all(dir);
}

// A door runner started this program again with the call's socket left open: the modem takes
// it over online, once, and forgets the variables so that no later child sees them.
TEST_F(OpenPortTest, TakesOverAHandedOnCall) {
  // pair[0] plays the inherited socket and pair[1] the remote end.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  setenv("QKLINEFD", std::to_string(pair[0]).c_str(), 1);
  // Starts with the same D101 that handOver() gives for a binary call in the modem tests.
  setenv("QKLINETELNET", "D101111", 1);
  std::string error;
  auto line = platform::openPort(1, clock, error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(error, "");
  EXPECT_TRUE(line->carrier());
  // The very descriptor is used, not a duplicate.
  EXPECT_EQ(line->descriptor(), pair[0]);
  EXPECT_EQ(std::getenv("QKLINEFD"), nullptr);
  EXPECT_EQ(std::getenv("QKLINETELNET"), nullptr);
  const uint8_t out[] = {'h', 0xFF, '\r'};
  // The count is of the program's bytes: 3 are taken although 4 go out, since telnet doubles 0xFF.
  // The CR gains no NUL because the call is binary.
  ASSERT_EQ(line->write(out, sizeof out), 3);
  char got[8] = {};
  ASSERT_EQ(read(pair[1], got, sizeof got), 4);
  EXPECT_EQ(std::string(got, 4), "h\xFF\xFF\r"); // binary, as negotiated before

  // A second modem opened later starts without a call.
  auto again = platform::openPort(1, clock, error);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->carrier());
  close(pair[1]);
}

TEST_F(OpenPortTest, ADescriptorThatIsNoCallIsNamedAndLeftAlone) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const int unconnected = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(unconnected, 0);
  // Not a number, an open descriptor that is no call, a number too high to be open, a pipe end,
  // and a TCP socket that was never connected.
  for (const std::string &value : {std::string("abc"), std::string("1"), std::string("99999"),
                                   std::to_string(pipeFds[0]), std::to_string(unconnected)}) {
    SCOPED_TRACE(value);
    setenv("QKLINEFD", value.c_str(), 1);
    std::string error;
    auto line = platform::openPort(1, clock, error);
    // A bad descriptor does not fail the open: the modem comes back without a call, and error
    // carries a warning beside a valid line.
    ASSERT_TRUE(line) << error;
    EXPECT_FALSE(line->carrier());
    EXPECT_NE(error.find("QKLINEFD=" + value), std::string::npos) << error;
    EXPECT_EQ(std::getenv("QKLINEFD"), nullptr);
  }
  // The descriptors that were no call are still open: nothing was taken from their owner.
  EXPECT_EQ(write(pipeFds[1], "x", 1), 1);
  char c;
  // The byte passing through shows that both pipe ends survived.
  EXPECT_EQ(read(pipeFds[0], &c, 1), 1);
  for (int fd : {pipeFds[0], pipeFds[1], unconnected})
    close(fd);
}

} // namespace
