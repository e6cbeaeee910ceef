// The switch table into PlayerState, the command text bounds, the saver
// arguments and the name forms.
#include "player/switches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decoder/display/display.h"
#include "decoder/movie/movie.h"
#include "player/command_text.h"
#include "player/names.h"

namespace {

// One parse: the state, the parser's answer, and the command text left over with outer spaces
// trimmed, to compare with the name that should remain.
struct Parsed {
  PlayerState s;
  bool valid;
  std::string left;
};

// saverMode and quickPlay are set before parsing because both change what the switches leave in
// the state.
Parsed Parse(const char* text, uint32_t saverMode = 0, const char* quickPlay = "") {
  Parsed p;
  PlayerStateInit(p.s);
  p.s.saverMode = saverMode;
  p.s.screenWidth = 1280;
  p.s.screenHeight = 1024;
  std::strcpy(p.s.commandText, text);
  p.valid = PlayerParseSwitches(p.s, quickPlay);
  char* t = p.s.commandText;
  while (*t == ' ') ++t;
  p.left = t;
  while (!p.left.empty() && p.left.back() == ' ') p.left.pop_back();
  return p;
}

TEST(PlayerSwitches, TableOfValues) {
  // plays is the expected playsLeft: 1 by default, 0 for a bare /L or /L0, and left at the default
  // by a negative count. A bare /F gives a 0/0 rate, 29.97 gives 2997/100, and a semicolon
  // separates numerator and denominator.
  struct Case {
    const char* text;
    int32_t plays, rateNum, rateDen;
    uint32_t openFlags;
  } cases[] = {
      {"a", 1, -1, -1, 0},
      {"a /L", 0, -1, -1, 0},
      {"a /L0", 0, -1, -1, 0},
      {"a /l3", 3, -1, -1, 0},
      {"a /L-1", 1, -1, -1, 0},
      {"a /F", 1, 0, 0, kVexaOpenOneShotRate},
      {"a /F29.97", 1, 2997, 100, kVexaOpenOneShotRate},
      {"a /F30000;1001", 1, 30000, 1001, kVexaOpenOneShotRate},
      {"a /T5 /M1000 /E4096", 1, -1, -1,
       kVexaOpenOneShotTracks | kVexaOpenOneShotSpeed | kVexaOpenOneShotBuffer},
      {"a /N /G /P /K", 1, -1, -1,
       kVexaOpenNeverSkip | kVexaOpenNoInitialFill | kVexaOpenPreload | kVexaOpenNoReadThread},
      {"a /A1102", 1, -1, -1, kVexaOpenAlpha | kVexaOpenGray | (2u << 28)},
      {"a /A2000", 1, -1, -1, 7u << 28},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(p.valid);
    // Every switch is taken out of the text, so only the name a is left.
    EXPECT_EQ(p.left, "a");
    EXPECT_EQ(p.s.playsLeft, c.plays);
    EXPECT_EQ(p.s.rateNum, c.rateNum);
    EXPECT_EQ(p.s.rateDen, c.rateDen);
    EXPECT_EQ(p.s.openFlags, c.openFlags);
  }
  // /A1000 also sets copyFlags, which the table does not check.
  Parsed a = Parse("a /A1000");
  EXPECT_EQ(a.s.copyFlags, 0x100800u);
}

TEST(PlayerSwitches, FlagsWindowAndDisplay) {
  Parsed p = Parse("/Z /S /Q /J /C /U5 /I101 /X-20 /Y30 /W-2 /H480 /B9 clip");
  EXPECT_TRUE(p.valid);
  EXPECT_EQ(p.left, "clip");
  // Five flags are checked together through their sum.
  EXPECT_EQ(p.s.useWaveOut + p.s.showSummary + p.s.showStats + p.s.playUnfocused + p.s.hideCursor,
            5u);
  EXPECT_EQ(p.s.blackScreen, 0u);
  EXPECT_EQ(p.s.disabledControls, 5u);
  EXPECT_EQ(p.s.windowStyle, 1u);
  EXPECT_EQ(p.s.topmost, 1u);
  EXPECT_EQ(p.s.posX, -20);
  EXPECT_EQ(p.s.posY, 30);
  // /W-2 keeps its sign as a factor request with denominator 1, the form PlayerSizeMovie takes.
  EXPECT_EQ(p.s.reqWidth, -2);
  EXPECT_EQ(p.s.widthDen, 1);
  EXPECT_EQ(p.s.reqHeight, 480);
  EXPECT_EQ(p.s.displayFlags, 9u);

  // /R alone gives a black screen, window style 2 and a centred x.
  Parsed r = Parse("/R clip");
  EXPECT_EQ(r.s.blackScreen, 1u);
  EXPECT_EQ(r.s.windowStyle, 2u);
  EXPECT_EQ(r.s.posX, kPlayerCentred);

  // /D208 picks a 640 x 480 screen and asks the display to change mode.
  Parsed d = Parse("/D208 clip");
  EXPECT_TRUE(d.valid);
  EXPECT_EQ(d.s.screenWidth, 640u);
  EXPECT_EQ(d.s.screenHeight, 480u);
  EXPECT_EQ(d.s.displayFlags, kVexaDisplayOpenChangeMode);
}

TEST(PlayerSwitches, OutOfTableAndUnknownSwitchesAreRefused) {
  // Each of these /D and /B values is refused, and no displayFlags bit above the low five may be
  // left set.
  for (const char* text : {"/D14 a", "/D0700 a", "/D714 a", "/B11 a", "/B8388608 a"}) {
    Parsed p = Parse(text);
    EXPECT_FALSE(p.valid) << text;
    EXPECT_EQ(p.s.displayFlags & ~0x1Fu, 0u) << text;
  }
  // An unknown switch is not consumed, so a slash stays in the leftover text.
  Parsed u = Parse("a /V");
  EXPECT_NE(u.left.find('/'), std::string::npos);
}

TEST(PlayerSwitches, QuickPlayTextAndScreensaverOverrides) {
  // /! pulls in the quick-play text, whose switches then apply as if typed.
  Parsed q = Parse("a /!", 0, "/S /L4");
  EXPECT_EQ(q.s.showSummary, 1u);
  EXPECT_EQ(q.s.playsLeft, 4);
  // Saver mode 2 overrides the typed /L3 and /B9: playsLeft 0, black screen, style 2, hidden
  // cursor, and displayFlags of the DIB-section blit alone.
  Parsed s = Parse("a /L3 /B9", 2);
  EXPECT_TRUE(s.valid);
  EXPECT_EQ(s.s.playsLeft, 0);
  EXPECT_EQ(s.s.blackScreen, 1u);
  EXPECT_EQ(s.s.windowStyle, 2u);
  EXPECT_EQ(s.s.hideCursor, 1u);
  EXPECT_EQ(s.s.displayFlags, uint32_t{kVexaBlitDibSection});
}

TEST(PlayerCommandText, BoundsCutAtAWordAndNeverOverrun) {
  PlayerState s;
  PlayerStateInit(s);
  // The run of '~' after the text is expected to be dropped, leaving the switch and the name.
  std::string resource = "/L2 a.vxa" + std::string(600, '~');
  PlayerTakeDefaultText(s, resource.c_str());
  EXPECT_STREQ(s.commandText, "/L2 a.vxa");
  std::string many;
  for (int i = 0; i < 400; ++i) many += "name" + std::to_string(i) + " ";
  // About 400 names overflow the buffer. True reports the cut, and the text stays under its size,
  // ending at the space before the word that did not fit.
  EXPECT_TRUE(PlayerAppendBounded(s.commandText, kPlayerCommandTextBytes, many.c_str()));
  const size_t n = std::strlen(s.commandText);
  EXPECT_LT(n, kPlayerCommandTextBytes);
  EXPECT_EQ(s.commandText[n - 1], ' ');  // cut before a split word
  char small[8];
  // True means a cut: 12 letters into 8 bytes keep 7 plus the terminator, while a copy that fits
  // returns false.
  EXPECT_TRUE(PlayerCopyBounded(small, sizeof small, "abcdefghijkl"));
  EXPECT_STREQ(small, "abcdefg");
  EXPECT_FALSE(PlayerCopyBounded(small, sizeof small, "abc"));
  EXPECT_STREQ(small, "abc");
}

TEST(PlayerCommandText, SaverModuleAndArguments) {
  // A module name ends in .scr in either case, even with a trailing quote, but a bare .scr with
  // nothing before it does not count.
  EXPECT_TRUE(PlayerIsSaverModule("C:\\x\\vexa.scr"));
  EXPECT_TRUE(PlayerIsSaverModule("C:\\x\\VEXA.SCR\""));
  EXPECT_FALSE(PlayerIsSaverModule("C:\\x\\vexaplay.exe"));
  EXPECT_FALSE(PlayerIsSaverModule(".scr"));
  // No argument or an unknown one gives mode 1, /s in either case or with - gives 2, and /c with a
  // suffix gives 3. /p followed by a number gives that number, or 0 with no number.
  struct {
    const char* tail;
    uint32_t mode;
  } cases[] = {{"", 1},           {"/s", 2}, {"-S", 2}, {"/c:1234", 3},
               {"/p 1234", 1234}, {"/p", 0}, {"/x", 1}};
  for (auto& c : cases) EXPECT_EQ(PlayerParseSaverArgs(c.tail), c.mode) << c.tail;
}

TEST(PlayerNames, Forms) {
  PlayerName n;
  // A bare name gets .vxa added, while a name with an extension is kept as it is.
  ASSERT_TRUE(PlayerClassifyName("clip", &n));
  EXPECT_EQ(n.kind, PlayerNameKind::kPlain);
  EXPECT_STREQ(n.path, "clip.vxa");
  ASSERT_TRUE(PlayerClassifyName("clip.dat", &n));
  EXPECT_STREQ(n.path, "clip.dat");
  // A leading colon with digits gives kOwnFile with that offset, and path|digits gives kFileOffset
  // with the path and offset.
  ASSERT_TRUE(PlayerClassifyName(":4096", &n));
  EXPECT_EQ(n.kind, PlayerNameKind::kOwnFile);
  EXPECT_EQ(n.offset, 4096u);
  ASSERT_TRUE(PlayerClassifyName("a.exe|100", &n));
  EXPECT_EQ(n.kind, PlayerNameKind::kFileOffset);
  EXPECT_STREQ(n.path, "a.exe");
  EXPECT_EQ(n.offset, 100u);
  ASSERT_TRUE(PlayerClassifyName(":abc", &n));  // not an offset: a plain name
  EXPECT_EQ(n.kind, PlayerNameKind::kPlain);
  // A 2000-character name is refused, and an offset too large for its type must not come back as
  // kOwnFile.
  std::string longName(2000, 'x');
  EXPECT_FALSE(PlayerClassifyName(longName.c_str(), &n));
  EXPECT_FALSE(PlayerClassifyName(":99999999999999999999999", &n) &&
               n.kind == PlayerNameKind::kOwnFile);
}

}  // namespace
