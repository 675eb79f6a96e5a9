// The telnet codec on byte streams: data and escapes, negotiation answers for both roles, and
// what a hostile peer can send (floods, endless subnegotiation, lone IAC).
#include <gtest/gtest.h>

#include <string>

#include "platform/telnet_codec.h"

namespace {

using platform::TelnetCodec;
using Role = TelnetCodec::Role;

// Takes ints so that values above 127 can be listed without a narrowing error, and appends them
// one by one, so zeros stay in: bytes({13, 0}) has length 2.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list)
    s += char(b);
  return s;
}

// IAC verb option, for readable expectations.
std::string cmd(int verb, int opt) {
  return bytes({255, verb, opt});
}
constexpr int WILL = 251, WONT = 252, DO = 253, DONT = 254;

struct Decoded {
  std::string data;
  std::string toNet;
};

// The strings are new for each call but the codec is not, so a result shows only this call's
// output while negotiated state carries on to the next call.
Decoded decode(TelnetCodec &codec, const std::string &in) {
  Decoded d;
  codec.decode(reinterpret_cast<const uint8_t *>(in.data()), in.size(), d.data, d.toNet);
  return d;
}

// Both sides agree to BINARY in both directions, as a telnet peer that accepts everything would.
void goBinary(TelnetCodec &codec) {
  // start puts our offers out, so the four commands below count as answers to them. Its return
  // value and the replies are dropped here.
  codec.start();
  decode(codec, cmd(DO, 0) + cmd(WILL, 0) + cmd(DO, 3) + cmd(WILL, 3));
  // A failed ASSERT only leaves this helper; the calling test goes on.
  ASSERT_TRUE(codec.sendsBinary());
  ASSERT_TRUE(codec.receivesBinary());
}

TEST(TelnetCodecTest, StartOffersDependOnRole) {
  TelnetCodec answered(Role::Answered), dialled(Role::Dialled);
  EXPECT_EQ(answered.start(), cmd(WILL, 1) + cmd(WILL, 3) + cmd(DO, 3) + cmd(WILL, 0) + cmd(DO, 0));
  EXPECT_EQ(dialled.start(), cmd(WILL, 3) + cmd(DO, 3) + cmd(WILL, 0) + cmd(DO, 0));
}

TEST(TelnetCodecTest, DecodesDataStreams) {
  struct Case {
    const char *what;
    bool binary;
    std::string in;
    std::string data;
  };
  // In text mode 13, 0 shrinks to 13; in binary both bytes stay. After a 255, the commands 241 and
  // 246 are swallowed, but 'A' (65) is no command, so there the 255 stays as data. Inside a
  // subnegotiation a doubled 255 does not end it, only 255, 240 does, so just "z" is left.
  const Case cases[] = {
      {"plain text", false, "hello\r\n", "hello\r\n"},
      {"CR NUL is a bare CR", false, bytes({'a', 13, 0, 'b'}), bytes({'a', 13, 'b'})},
      {"CR NUL kept in binary", true, bytes({13, 0}), bytes({13, 0})},
      {"IAC IAC is FFh", false, bytes({'x', 255, 255, 'y'}), bytes({'x', 255, 'y'})},
      {"8-bit data in binary", true, bytes({0x80, 0xC1, 0xFE, 0x00, 0x7F}),
       bytes({0x80, 0xC1, 0xFE, 0x00, 0x7F})},
      {"commands without data vanish", false, bytes({'a', 255, 241, 255, 246, 'b'}), "ab"},
      {"subnegotiation skipped", false, bytes({'a', 255, 250, 24, 0, 'v', 't', 255, 240, 'b'}),
       "ab"},
      {"escaped IAC inside subnegotiation", false, bytes({255, 250, 1, 255, 255, 2, 255, 240, 'z'}),
       "z"},
      {"lone IAC before a plain byte keeps both", false, bytes({255, 'A', 'B'}),
       bytes({255, 'A', 'B'})},
      {"runs of text between CRs and commands", false,
       bytes({'a', 'b', 13, 0, 'c', 'd', 255, 255, 'e', 255, 241, 'f', 13, 10, 'g', 'h'}),
       bytes({'a', 'b', 13, 'c', 'd', 255, 'e', 'f', 13, 10, 'g', 'h'})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new codec per row keeps one row's unfinished escape or negotiation out of the next.
    TelnetCodec codec(Role::Dialled);
    if (c.binary)
      goBinary(codec);
    Decoded d = decode(codec, c.in);
    EXPECT_EQ(d.data, c.data);
    EXPECT_EQ(d.toNet, "");
  }
}

TEST(TelnetCodecTest, StateCarriesAcrossSplitReads) {
  TelnetCodec codec(Role::Dialled);
  const std::string stream = bytes({'a', 255, 255, 13, 0, 255, DO, 31, 'b'});
  std::string data, toNet;
  for (char ch : stream) {
    uint8_t b = uint8_t(ch);
    // One byte per call cuts each escape and the three-byte command between their bytes. decode
    // appends to both strings, so they gather the whole result: nine bytes in, four data bytes and
    // one reply out.
    codec.decode(&b, 1, data, toNet);
  }
  EXPECT_EQ(data, bytes({'a', 255, 13, 'b'}));
  EXPECT_EQ(toNet, cmd(WONT, 31));
}

TEST(TelnetCodecTest, AnswersRequests) {
  struct Case {
    const char *what;
    Role role;
    std::string in;
    std::string reply;
  };
  const Case cases[] = {
      {"unknown DO refused", Role::Dialled, cmd(DO, 24), cmd(WONT, 24)},
      {"unknown WILL refused", Role::Answered, cmd(WILL, 31), cmd(DONT, 31)},
      {"dialled side accepts the remote's echo", Role::Dialled, cmd(WILL, 1), cmd(DO, 1)},
      {"answered side does not let the remote echo", Role::Answered, cmd(WILL, 1), cmd(DONT, 1)},
      {"answered side echoes on request", Role::Answered, cmd(DO, 1), cmd(WILL, 1)},
      {"dialled side will not echo", Role::Dialled, cmd(DO, 1), cmd(WONT, 1)},
      {"binary both ways", Role::Dialled, cmd(DO, 0) + cmd(WILL, 0), cmd(WILL, 0) + cmd(DO, 0)},
      {"DONT for an option that is off needs no answer", Role::Dialled, cmd(DONT, 0), ""},
      {"WONT for an option that is off needs no answer", Role::Dialled, cmd(WONT, 24), ""},
      {"a repeated request is answered once", Role::Dialled, cmd(DO, 3) + cmd(DO, 3), cmd(WILL, 3)},
      {"switching off is acknowledged", Role::Dialled, cmd(WILL, 0) + cmd(WONT, 0),
       cmd(DO, 0) + cmd(DONT, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // start is not called, so nothing is on offer and a DO or WILL is the remote's own request,
    // which needs an answer.
    TelnetCodec codec(c.role);
    Decoded d = decode(codec, c.in);
    EXPECT_EQ(d.toNet, c.reply);
    EXPECT_EQ(d.data, "");
  }
}

TEST(TelnetCodecTest, AnswersToOurOffersAreTakenSilently) {
  TelnetCodec codec(Role::Answered);
  codec.start();
  // The remote takes our echo, SGA and binary sending, and refuses to send binary itself.
  Decoded d = decode(codec, cmd(DO, 1) + cmd(DO, 3) + cmd(WILL, 3) + cmd(DO, 0) + cmd(WONT, 0));
  // Answering an answer could set off an endless exchange. DO 0 switches our sending to binary
  // while WONT 0 leaves the other direction off, so the two binary flags below differ.
  EXPECT_EQ(d.toNet, "");
  EXPECT_TRUE(codec.weEcho());
  EXPECT_TRUE(codec.sendsBinary());
  EXPECT_FALSE(codec.receivesBinary());
}

TEST(TelnetCodecTest, EncodesEscapesPerDirection) {
  const std::string in = bytes({'a', 13, 255, 0x80, 10});
  const uint8_t *p = reinterpret_cast<const uint8_t *>(in.data());
  TelnetCodec text(Role::Dialled);
  std::string out;
  text.encode(p, in.size(), out);
  // Five bytes become seven: 13 gets a 0 after it and 255 is doubled. The 10 does not directly
  // follow the 13, so this says nothing about CR LF.
  EXPECT_EQ(out, bytes({'a', 13, 0, 255, 255, 0x80, 10}));

  TelnetCodec binary(Role::Dialled);
  goBinary(binary);
  out.clear();
  binary.encode(p, in.size(), out);
  EXPECT_EQ(out, bytes({'a', 13, 255, 255, 0x80, 10}));
}

TEST(TelnetCodecTest, EveryByteSurvivesARoundTripInBinary) {
  TelnetCodec sender(Role::Dialled), receiver(Role::Answered);
  goBinary(sender);
  goBinary(receiver);
  std::string all;
  for (int i = 0; i < 256; ++i)
    all += char(i);
  // With two copies, 255 is also followed directly by 0. The wire carries 514 bytes: 512 plus one
  // extra for each 255.
  all += all;
  std::string wire;
  sender.encode(reinterpret_cast<const uint8_t *>(all.data()), all.size(), wire);
  Decoded d = decode(receiver, wire);
  EXPECT_EQ(d.data, all);
  EXPECT_EQ(d.toNet, "");
}

TEST(TelnetCodecTest, HostilePeerGetsBoundedAnswers) {
  TelnetCodec codec(Role::Answered);
  // The first loop covers options 40 to 44, and each gets both verbs: option 40 gets WILL at i = 0
  // and DO at i = 5. That makes ten pairs; the second loop adds the eleventh. A reply is three
  // bytes long, hence the bound below.
  std::string flood;
  for (int i = 0; i < 10000; ++i)
    flood += cmd(i % 2 ? DO : WILL, 40 + i % 5);
  for (int i = 0; i < 10000; ++i)
    flood += cmd(i % 2 ? DO : DONT, 3); // toggling a real option
  Decoded d = decode(codec, flood + "after");
  EXPECT_EQ(d.data, "after");
  // Eleven option-and-direction pairs were asked about, each answered a bounded number of times.
  EXPECT_LE(d.toNet.size(), size_t(3 * TelnetCodec::kMaxAnswers * 11));
}

TEST(TelnetCodecTest, EndlessSubnegotiationGivesUp) {
  TelnetCodec codec(Role::Dialled);
  // Opens a subnegotiation that is never closed. About ten bytes lie beyond the cap and may come
  // out as data; the limit of 20 leaves slack for where the counting starts. A codec that never
  // gave up would swallow "data" too.
  std::string in = bytes({255, 250, 24});
  in += std::string(TelnetCodec::kMaxSubnegotiation + 10, 'x');
  Decoded first = decode(codec, in);
  Decoded later = decode(codec, "data");
  EXPECT_EQ(later.data, "data");
  EXPECT_LT(first.data.size(), size_t(20)); // at most the bytes after the cap
}

} // namespace

TEST(TelnetCodecTest, HandedOverStateComesBackAsNegotiated) {
  TelnetCodec binary(Role::Dialled);
  goBinary(binary);
  decode(binary, cmd(WILL, 1)); // the host echoes
  const std::string text = binary.handOverText();
  // The second digit stands for our own echo: it is 0 here, and the D111111 further down differs
  // only there.
  EXPECT_EQ(text, "D101111");
  auto resumed = TelnetCodec::resume(text);
  ASSERT_TRUE(resumed);
  EXPECT_TRUE(resumed->sendsBinary());
  EXPECT_TRUE(resumed->receivesBinary());
  EXPECT_TRUE(resumed->remoteEchoes());
  // Escaping goes on as before: IAC doubled, CR bare in binary.
  std::string out;
  const std::string data = bytes({255, 13, 'a'});
  resumed->encode(reinterpret_cast<const uint8_t *>(data.data()), data.size(), out);
  EXPECT_EQ(out, bytes({255, 255, 13, 'a'}));

  TelnetCodec plain(Role::Answered);
  auto plainResumed = TelnetCodec::resume(plain.handOverText());
  ASSERT_TRUE(plainResumed);
  out.clear();
  plainResumed->encode(reinterpret_cast<const uint8_t *>("\r"), 1, out);
  EXPECT_EQ(out, bytes({13, 0})); // not binary: CR NUL

  // Texts from anywhere else are refused, and a role never claims an echo it does not do.
  for (const char *bad : {"", "D10111", "X101111", "D1011112", "D10a111"})
    EXPECT_FALSE(TelnetCodec::resume(bad)) << bad;
  // The text is well formed, so it is accepted, but the echo claim in it is dropped.
  auto claims = TelnetCodec::resume("D111111");
  ASSERT_TRUE(claims);
  EXPECT_FALSE(claims->weEcho());
}
