// The macro playback engine: a table of macro texts and the steps they give, recordings read
// from real files (escapes across the 128-byte chunks, comments, extended keys), the round trip
// of a recording, and the bound on macros that keep starting themselves.
#include "terminal/macro_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace terminal {
namespace {

using platform::KeyCode;
namespace sc = platform::scan;

// The steps as text: characters as themselves, CR as <CR>, extended keys as [xNN], a pause as
// <~>, a typed line as <?>.
std::string show(MacroPlayer &player, const MacroContext &context, size_t limit = 2000) {
  std::string out;
  for (size_t i = 0; i < limit; ++i) {
    MacroStep s = player.next(context);
    switch (s.kind) {
    case MacroStep::Kind::End:
      return out;
    case MacroStep::Kind::Pause:
      out += "<~>";
      break;
    case MacroStep::Kind::AskLine:
      out += "<?>";
      break;
    case MacroStep::Kind::Key:
      if (s.key.isExtended()) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "[x%02X]", s.key.scan());
        out += buf;
      } else if (s.key.ch() == 13) {
        out += "<CR>";
      } else {
        out += char(s.key.ch());
      }
      break;
    }
  }
  return out + "...";
}

MacroContext context() {
  MacroContext c;
  c.lineSpeed = "2400";
  c.comPort = '2';
  c.password = "s|cr%t~";
  c.commentChar = ';';
  return c;
}

TEST(MacroPlayerTest, EscapesOfAFunctionKeyMacro) {
  struct Case {
    const char *name;
    std::string text;
    std::string steps;
  };
  const Case cases[] = {
      {"bar is CR", "ATDT|", "ATDT<CR>"},
      {"pauses then the password, typed as it stands", "~~%P|", "<~><~>s|cr%t~<CR>"},
      {"comment ends the macro", "hello;world", "hello"},
      {"speed, port and remote word", "%B %C %R", "2400 2 rem"},
      {"lower-case letters too", "%p", "s|cr%t~"},
      {"codes by number", "%65%066%13", "AB<CR>"},
      {"at most three digits", "%0655", "A5"},
      {"no more than a character code", "%300", std::string("\x1e") + "0"},
      {"percent before anything else", "100% %x", "100% %x"},
      {"percent at the end", "50%", "50%"},
      {"named keys in any case", "{up}{PgDn}{bs}{ESC}{Tab}{BTAB}{^end}{^PRT}",
       "[x48][x51]\b\x1b\t[x0F][x75][x72]"},
      {"function keys", "{F1}{$F2}{^F10}{@F3}", "[x3B][x55][x67][x6A]"},
      {"alt keys", "{@X}{@1}{@;}{@/}", "[x2D][x78][x27][x35]"},
      {"typed line", "ID {?}|", "ID <?><CR>"},
      {"unknown name typed as it stands", "{NOPE}{@!}{}", "{NOPE}{@!}{}"},
      {"unfinished name typed as it stands", "{PGUP", "{PGUP"},
      {"too long a name", "{ABCDEF}", "{ABCDEF}"},
      {"function key out of range", "{F11}{F0}", "{F11}{F0}"},
  };
  for (const Case &c : cases) {
    MacroPlayer player;
    player.playText(c.text);
    EXPECT_EQ(show(player, context()), c.steps) << c.name;
    EXPECT_FALSE(player.active()) << c.name;
  }
}

TEST(MacroPlayerTest, RemoteConsoleWordAndAnotherCommentCharacter) {
  MacroContext c = context();
  c.remoteConsole = true;
  c.commentChar = '#';
  MacroPlayer player;
  player.playText("%R;x#y");
  EXPECT_EQ(show(player, c), "ctty;x");
}

class MacroFileTest : public ::testing::Test {
protected:
  TempDir dir;
  platform::PosixDosFs fs{dir.path()};
  MacroPlayer player;

  std::string playFile(const std::string &bytes) {
    dir.write("T.MAC", bytes);
    player.playFile(fs.open("T.MAC", platform::OpenMode::Read));
    return show(player, context());
  }
};

TEST_F(MacroFileTest, EscapesAndExtendedKeysCrossTheChunks) {
  std::string before(126, 'a');
  // "%124" and "{PGUP}" start two bytes before the 128th and the 256th byte.
  std::string bytes = before + "%124" + std::string(124, 'b') + "{PGUP}" + std::string(1, '\0');
  bytes += char(sc::kAltX);
  EXPECT_EQ(playFile(bytes), before + "|" + std::string(124, 'b') + "[x49][x2D]");
}

TEST_F(MacroFileTest, ACommentDropsTheRestOfItsChunk) {
  std::string bytes = "ab;" + std::string(125, 'x') + "cd";
  EXPECT_EQ(playFile(bytes), "abcd");
}

TEST_F(MacroFileTest, ATruncatedExtendedKeyEndsThePlayback) {
  EXPECT_EQ(playFile(std::string("ok") + '\0'), "ok");
}

TEST_F(MacroFileTest, ARecordingPlaysBackAsTyped) {
  const std::vector<KeyCode> typed = {
      KeyCode::plain('5'),         KeyCode::plain('0'),          KeyCode::plain('%'),
      KeyCode::plain('|'),         KeyCode::plain(';'),          KeyCode::plain('{'),
      KeyCode::plain('~'),         KeyCode::extended(sc::kPgUp), KeyCode::extended(0xFF),
      KeyCode::plain(13),          KeyCode::extended(sc::kF1),   KeyCode::extended(sc::kAltF10),
      KeyCode::extended(sc::kF11), KeyCode::plain(0xE9),
  };
  std::string bytes;
  for (const KeyCode &k : typed)
    bytes += recordedBytes(k, ';');
  EXPECT_EQ(bytes.substr(0, 9), "50%37%124");
  EXPECT_EQ(playFile(bytes), "50%|;{~[x49][xFF]<CR>\xe9"); // F1, Alt-F10 and F11 not recorded
}

TEST_F(MacroFileTest, AnEscapeFollowedByDigitsPlaysBackAsTyped) {
  // A "%" code takes up to three digits: the escape the recorder writes must not take the
  // digits typed after it.
  struct Case {
    const char *what;
    char commentChar;
    KeyCode key;
    const char *shown; // what the key plays back as
  } cases[] = {
      {"the NUL key", ';', KeyCode::extended(0xFF), "[xFF]"},
      {"a control character as the comment character", '\x05', KeyCode::plain(5), "\x05"},
      {"the comment character", ';', KeyCode::plain(';'), ";"},
      {"a percent sign", ';', KeyCode::plain('%'), "%"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *digits : {"0", "25", "255", "9"}) {
      std::string bytes = recordedBytes(c.key, c.commentChar);
      for (const char *d = digits; *d; ++d)
        bytes += recordedBytes(KeyCode::plain(uint8_t(*d)), c.commentChar);
      dir.write("T.MAC", bytes);
      player.playFile(fs.open("T.MAC", platform::OpenMode::Read));
      MacroContext ctx = context();
      ctx.commentChar = c.commentChar;
      EXPECT_EQ(show(player, ctx), std::string(c.shown) + digits) << bytes;
    }
  }
}

TEST(MacroPlayerTest, AMacroThatKeepsStartingItselfIsStopped) {
  // F1's macro plays F1: the keyboard starts macro 0 again each time it is handed F1.
  const std::string f1 = "x{F1}";
  MacroPlayer player;
  player.playText(f1);
  int loads = 0, keys = 0;
  for (int step = 0; step < 100000 && player.active(); ++step) {
    MacroStep s = player.next(context());
    if (s.kind != MacroStep::Kind::Key)
      continue;
    ++keys;
    if (s.key == KeyCode::extended(sc::kF1) && player.playText(f1, true))
      ++loads;
  }
  EXPECT_FALSE(player.active());
  EXPECT_EQ(loads, MacroPlayer::kMaxLoads);
  // A key pressed afterwards starts afresh.
  EXPECT_TRUE(player.playText(f1));
}

} // namespace
} // namespace terminal
