// The utility library's build converts only to the 32-bit formats.
#include <gtest/gtest.h>

#include "convert_fixture.h"

namespace {

// Only formats 3 to 6 are written, each matching the model with mode 0 and no flags. Every other
// format leaves the destination all kFill.
TEST(ConvertUtilBuild, ConvertsOnlyTo32BitFormats) {
  TestFrame f = MakeFrame(16, 8, true, 1);
  for (bool vector : {false, true}) {
    if (!UseVector(vector)) continue;
    for (uint32_t format = 0; format < 16; ++format) {
      TestDest d(64, 8, format == 15);
      VexaCopyToPixels(SourceOf(f), d.Dest(0, 0), 0, 0, 16, 8, format);
      bool written = false;
      // Any byte that differs from kFill means the format was written.
      for (uint8_t b : d.bytes) written |= b != kFill;
      EXPECT_EQ(written, format >= 3 && format <= 6) << format;
      if (format >= 3 && format <= 6) {
        TestDest want(64, 8, false);
        model::Copy c{format, 0, false, false, false, vector, 0, 0, 16, 8, 64, 8, 0, 0};
        model::ModelCopy(f.m, c, want.bytes, kGuard);
        EXPECT_EQ(d.bytes, want.bytes) << format;
      }
    }
  }
  UseVector(true);
}

}  // namespace
