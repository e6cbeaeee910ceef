// Out of memory inside the still-image kit: each allocation of a call, failed
// one at a time, gives the kit's out-of-memory answer and never lets an
// exception reach the host, for every format's loader, information call and
// saver, with and without an alpha image, and closes every file it opened.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "alloc/failing_new.h"
#include "alloc/process_state.h"
#include "qelutil.h"
#include "still_images.h"
#include "temp_dir.h"

namespace {

using vexatest::OpenDescriptors;

using Info = int32_t(VEXA_WINAPI*)(const char*, QELImageInfo*);
using Load = int32_t(VEXA_WINAPI*)(const char*, QELImage*);
using LoadAlpha = int32_t(VEXA_WINAPI*)(const char*, QELImage*, QELImage*);
using Save = int32_t(VEXA_WINAPI*)(const char*, const QELImage*, int32_t);

struct Format {
  const char* extension;
  Info info;
  Load load;
  LoadAlpha loadAlpha;  // null where the kit has none
  Save save;
  int32_t option;
  uint32_t bits;  // of the saved picture
};

const Format kFormats[] = {
    {"bmp", bmpinfo, loadbmp, nullptr, savebmp, 0, 24},
    {"pcx", pcxinfo, loadpcx, nullptr, savepcx, 0, 8},
    {"tga", tgainfo, loadtga, loadtgawithalpha, savetga, 1, 32},
    {"png", pnginfo, loadpng, loadpngwithalpha, savepng, 0, 32},
    {"tif", tiffinfo, loadtif, loadtifwithalpha, savetif, 1, 32},
    {"gif", gifinfo, loadgif, nullptr, savegif, 0, 8},
    {"jpg", jpeginfo, loadjpg, nullptr, savejpg, 90, 24},
};

// Every run answers out of memory when an allocation failed, else 0, and
// closes the file it read or wrote. Loads and saves allocate; an information
// call may not.
void ExpectOutOfMemoryAnswers(const std::string& what, const std::function<int32_t()>& call,
                              bool allocates = true) {
  SCOPED_TRACE(what);
  const int descriptors = OpenDescriptors();
  const uint64_t runs = vexatest::FailEachAllocation(call, [&](int32_t result, bool failed) {
    EXPECT_EQ(result, failed ? QELImageNoMemory : 0);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a file is left open";
  });
  if (allocates) {
    EXPECT_GT(runs, 1u) << "the call allocates";
  }
}

TEST(StillMemory, EveryFailedAllocationGivesOutOfMemory) {
  vexatest::TempDir dir;
  const uint32_t w = 40, h = 30;
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.extension);
    const std::string name = dir.File(std::string("p.") + f.extension);
    QELImage source;
    vexatest::MakePatternImage(&source, w, h, f.bits);
    ASSERT_EQ(f.save(name.c_str(), &source, f.option), 0);
    const uint32_t loadBits = f.bits == 32 ? 24 : f.bits;
    QELImage image, alpha;
    ASSERT_EQ(allocimage(&image, w, h, loadBits), 0);
    ASSERT_EQ(allocimage(&alpha, w, h, 8), 0);
    auto info = [&] {
      QELImageInfo told;
      return f.info(name.c_str(), &told);
    };
    ExpectOutOfMemoryAnswers("information", info, false);
    ExpectOutOfMemoryAnswers("load", [&] { return f.load(name.c_str(), &image); });
    if (f.loadAlpha)
      ExpectOutOfMemoryAnswers("load with alpha",
                               [&] { return f.loadAlpha(name.c_str(), &image, &alpha); });
    const std::string copy = dir.File(std::string("q.") + f.extension);
    ExpectOutOfMemoryAnswers("save", [&] { return f.save(copy.c_str(), &source, f.option); });
    freeimage(&alpha);
    freeimage(&image);
    freeimage(&source);
  }
}

}  // namespace
