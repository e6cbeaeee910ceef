// The help box's layout of the real help text, measured with a fixed-pitch
// stand-in for the box's font (7 pixels a character, 16-pixel rows: wider and
// taller than the message font under wine).
#include "player/help_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "player/switches.h"

namespace {

constexpr int32_t kCharWidth = 7;
int32_t FixedWidth(const char*, uint32_t length, void*) {
  return static_cast<int32_t>(length) * kCharWidth;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

const PlayerHelpMetrics kMetrics = {kCharWidth, 16, 32, 84, 24, 12, 8, 30};

TEST(PlayerHelpLayout, FitsTheScreenWithEverySwitchOnItsOwnLine) {
  const char* text = kPlayerHelpText;
  for (const PlayerRect& work : {PlayerRect{0, 0, 1024, 768}, PlayerRect{0, 0, 1280, 1024}}) {
    SCOPED_TRACE(work.right);
    const int32_t limit = PlayerHelpTextLimit(work.right - work.left, kMetrics);
    PlayerHelpLayout layout;
    ASSERT_TRUE(PlayerLayOutHelp(text, limit, FixedWidth, nullptr, &layout));
    const PlayerHelpBox box = PlayerPlaceHelpBox(layout, kMetrics);
    // The whole box fits a 1024 x 768 screen.
    EXPECT_LE(box.clientWidth + kMetrics.frameWidth, 1024);
    EXPECT_LE(box.clientHeight + kMetrics.frameHeight, 768);
    EXPECT_EQ(box.text.bottom - box.text.top, static_cast<int32_t>(layout.rows) * 16);
    EXPECT_LE(layout.width, limit);
    // The descriptions share one column, right of the widest switch ("    /W#.#").
    EXPECT_EQ(layout.column, 11 * kCharWidth);

    // Each line of the text starts a row at the left margin; a switch's
    // description starts on that row at the column, and its later rows start
    // under its words, never at the left margin.
    uint32_t piece = 0, row = 0;
    // Every line of the help text ends with a line break.
    for (const char* line = text; *line; line = std::strchr(line, '\n') + 1) {
      const std::string l(line, static_cast<size_t>(std::strchr(line, '\n') - line));
      SCOPED_TRACE(l);
      const uint32_t lineStart = static_cast<uint32_t>(line - text);
      const uint32_t lineEnd = lineStart + static_cast<uint32_t>(l.size());
      const size_t tab = l.find('\t');
      std::string drawn;
      for (bool first = true; piece < layout.count && layout.pieces[piece].start < lineEnd;
           first = false) {
        const PlayerHelpPiece& p = layout.pieces[piece++];
        ASSERT_GE(p.start, lineStart);
        EXPECT_LE(p.x + static_cast<int32_t>(p.length) * kCharWidth, limit);
        if (first) {
          EXPECT_EQ(p.row, row);
          EXPECT_EQ(p.x, 0);
          if (tab != std::string::npos) {
            EXPECT_EQ(std::string(text + p.start, p.length), l.substr(0, tab));
            ASSERT_LT(piece, layout.count);
            EXPECT_EQ(layout.pieces[piece].row, row);
            EXPECT_EQ(layout.pieces[piece].x, layout.column);
            continue;
          }
        } else if (p.row != row) {
          EXPECT_EQ(p.row, ++row);
          EXPECT_EQ(p.x, tab == std::string::npos ? 0 : layout.column + 2 * kCharWidth);
        }
        drawn += std::string(text + p.start, p.length) + " ";
      }
      // Nothing of the line is lost or repeated.
      EXPECT_EQ(Words(drawn), Words(tab == std::string::npos ? l : l.substr(tab + 1)));
      ++row;
    }
    EXPECT_EQ(piece, layout.count);
    EXPECT_EQ(row, layout.rows);
  }
}

TEST(PlayerHelpLayout, AWordLongerThanTheRoomStandsAlone) {
  const char text[] = "  /X\t- abc defghijklmnop qr\n";
  PlayerHelpLayout layout;
  ASSERT_TRUE(PlayerLayOutHelp(text, 13 * kCharWidth, FixedWidth, nullptr, &layout));
  // Column 6, the description wraps at 13 - 6 = 7 characters, its later rows at 8.
  ASSERT_EQ(layout.count, 4u);
  EXPECT_EQ(layout.rows, 3u);
  const char* want[] = {"  /X", "- abc", "defghijklmnop", "qr"};
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(std::string(text + layout.pieces[i].start, layout.pieces[i].length), want[i]) << i;
  EXPECT_EQ(layout.pieces[2].x, 8 * kCharWidth);
  EXPECT_EQ(layout.width, 21 * kCharWidth);  // the long word runs past the limit
}

}  // namespace
