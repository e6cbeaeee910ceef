// The check of run-length coded frames that go to the platform's
// decompressor: whole frames of every code pass, in both pixel sizes; a frame
// with a code cut off by its end, or a move or pixels outside its picture,
// does not.
#include "media/avi/rle_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vexa::avi::RleFrameWhole;

TEST(RleFrame, WholeFramesPassAndCutOrOutsideCodesDoNot) {
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    bool fourBits;
    bool whole;
  };
  // The picture is 16 x 8.
  const Case cases[] = {
      {"empty", {}, false, true},
      {"end of picture", {0, 1}, false, true},
      {"a row and its end", {16, 7, 0, 0, 0, 1}, false, true},
      {"ends at its last byte without an end code", {16, 7, 0, 0}, false, true},
      {"every row then the end",
       {16, 1, 0, 0,  16, 2, 0, 0,  16, 3, 0, 0,  16, 4, 0, 0, 16,
        5,  0, 0, 16, 6,  0, 0, 16, 7,  0, 0, 16, 8,  0, 0, 0, 1},
       false,
       true},
      {"a move then pixels", {0, 2, 4, 4, 4, 99, 0, 1}, false, true},
      {"a move to the picture's corner", {0, 2, 16, 8, 0, 1}, false, true},
      {"literal pixels, odd count padded", {0, 3, 1, 2, 3, 0, 0, 1}, false, true},
      {"4-bit literal of 5 pixels (3 bytes, padded)",
       {0, 5, 0x12, 0x34, 0x50, 0, 0, 1},
       true,
       true},
      {"4-bit literal of 4 pixels (2 bytes)", {0, 4, 0x12, 0x34, 0, 1}, true, true},
      {"a move cut off", {4, 4, 0, 2}, false, false},
      {"a move cut after one byte", {4, 4, 0, 2, 1}, false, false},
      {"a lone byte", {4}, false, false},
      {"a run cut off", {16, 7, 0, 0, 3}, false, false},
      {"literal pixels cut off", {0, 6, 1, 2, 3}, false, false},
      {"literal pad byte missing", {0, 3, 1, 2, 3}, false, false},
      {"4-bit literal cut off", {0, 9, 0x12, 0x34}, true, false},
      {"a run past the row", {17, 1}, false, false},
      {"literal pixels past the row", {12, 1, 0, 6, 1, 2, 3, 4, 5, 6}, false, false},
      {"a move past the right edge", {0, 2, 17, 0}, false, false},
      {"a move past the top", {0, 2, 0, 9}, false, false},
      {"moves adding up past the top", {0, 2, 0, 5, 0, 2, 0, 5}, false, false},
      {"pixels past the last row", {0, 2, 0, 8, 1, 1}, false, false},
      {"pixels after the last row's end", {16, 1, 0, 0, 0, 2, 0, 7, 0, 0, 2, 1}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RleFrameWhole(c.frame.data(), c.frame.size(), 16, 8, c.fourBits), c.whole);
  }
}

}  // namespace
