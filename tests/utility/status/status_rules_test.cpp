// The status window's and the dialog runner's rules without windows: cut
// texts, class names, the close report, the layout, the box choices of the
// dialog's question and message functions and the dialog's placement.
#include "utility/status/status_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vexa::status;

namespace {

TEST(StatusRules, TextsAreCutNeverOverrun) {
  char area[8 + 4];
  std::memset(area, '#', sizeof area);
  CopyCut(area, 8, "0123456789");
  EXPECT_STREQ(area, "0123456");
  EXPECT_EQ(area[8], '#');  // nothing written past the area
  AppendCut(area, 8, "x");
  EXPECT_STREQ(area, "0123456");
  CopyCut(area, 8, "ab");
  AppendCut(area, 8, " Yes.");
  EXPECT_STREQ(area, "ab Yes.");
  CopyCut(area, 8, nullptr);
  EXPECT_STREQ(area, "");
}

TEST(StatusRules, ClassNameFromInstance) {
  struct Case {
    uintptr_t instance;
    const char* name;
  } cases[] = {
      {0x10000000, "QELSTATUSAAAA"},  // module handles are 64 KB aligned
      {0x1234, "QELSTATUSBCDE"},
      {0xABCDEF, "QELSTATUSMNOP"},
  };
  for (const auto& c : cases) {
    char name[kClassNameBytes];
    FormClassName(c.instance, name);
    EXPECT_STREQ(name, c.name);
  }
}

TEST(StatusRules, ReportJoinsAndCuts) {
  char report[kTextBytes];
  EXPECT_EQ(BuildReport("Convert", "clip.vxa", "Frame 3", report), 30u);
  EXPECT_STREQ(report, "Convert - clip.vxa\r\n  Frame 3");

  std::string caption(600, 'c'), subtitle(2000, 's'), status(2000, 't');
  EXPECT_EQ(BuildReport(caption.c_str(), subtitle.c_str(), status.c_str(), report), kTextBytes);
  std::string text(report);
  EXPECT_EQ(text.size(), kTextBytes - 1);
  // Built in place: GCC 12 at -O3 warns falsely on string(255, c) + " - ".
  std::string joined(255, 'c');
  joined += " - ";
  EXPECT_EQ(text.substr(0, 258), joined);
  EXPECT_EQ(text.find('t'), std::string::npos);  // the subtitle filled the rest
  EXPECT_EQ(BuildReport(nullptr, nullptr, nullptr, report), 8u);
  EXPECT_STREQ(report, " - \r\n  ");
}

TEST(StatusRules, LayoutFromSystemMetrics) {
  StatusLayout l = ComputeStatusLayout(18, 19, 1280, 1024);
  EXPECT_EQ(l.width, 576);
  EXPECT_EQ(l.height, 133);
  EXPECT_EQ(l.x, (1280 - 576) / 2);
  EXPECT_EQ(l.y, (1024 - 133) / 2);
  EXPECT_EQ(l.buttonX, 576 * 7 / 16);
  EXPECT_EQ(l.buttonY, 8 * 133 / 21);
  EXPECT_EQ(l.buttonWidth, 72);
  EXPECT_EQ(l.buttonHeight, 26);
  EXPECT_EQ(StatusTextBaseline(108), 32);
  EXPECT_EQ(SubtitleBaseline(108), 99);
}

TEST(StatusRules, DialogBoxChoices) {
  struct Case {
    uint32_t flags;
    BoxButtons ask;
    int askDefault;
    BoxButtons message;
    int messageDefault;
  } cases[] = {
      {0x00, BoxButtons::kYesNo, 2, BoxButtons::kOk, 1},
      {0x01, BoxButtons::kYesNo, 1, BoxButtons::kOk, 1},
      {0x02, BoxButtons::kYesNo, 3, BoxButtons::kOk, 2},
      {0x20, BoxButtons::kYesNoCancel, 2, BoxButtons::kOkCancel, 1},
      {0x21, BoxButtons::kYesNoCancel, 1, BoxButtons::kOkCancel, 1},
      {0x22, BoxButtons::kYesNoCancel, 3, BoxButtons::kOkCancel, 2},
      {0x1F, BoxButtons::kYesNo, 1, BoxButtons::kOk, 1},
      {0x60, BoxButtons::kYesNo, 2, BoxButtons::kOk, 1},  // other high bits: no Cancel
  };
  for (const auto& c : cases) {
    BoxChoice a = AskChoice(c.flags), m = MessageChoice(c.flags);
    EXPECT_EQ(a.buttons, c.ask) << c.flags;
    EXPECT_EQ(a.defaultButton, c.askDefault) << c.flags;
    EXPECT_EQ(m.buttons, c.message) << c.flags;
    EXPECT_EQ(m.defaultButton, c.messageDefault) << c.flags;
  }
}

TEST(StatusRules, DialogPlacement) {
  struct Case {
    Rect owner, dialog;
    Point at;
  } cases[] = {
      // A wide owner: centred both ways.
      {{100, 100, 700, 500}, {0, 0, 200, 100}, {300, 250}},
      // Exactly 1.5 times as wide is not more: left edge 20 left of the right edge.
      {{100, 100, 400, 500}, {0, 0, 200, 100}, {380, 250}},
      // Sticking out at the right and the bottom: moved back inside.
      {{1000, 900, 1200, 1100}, {0, 0, 300, 200}, {980, 824}},
  };
  for (const auto& c : cases) {
    Point p = PlaceDialog(c.owner, c.dialog, 1280, 1024);
    EXPECT_EQ(p.x, c.at.x);
    EXPECT_EQ(p.y, c.at.y);
  }
}

}  // namespace
