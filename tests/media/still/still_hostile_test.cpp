// Every still kind with a small file per size field that states more than its
// bytes can back: the information call, each loader and the graphics input
// over the same file refuse it with the kit's answer, before any buffer is
// made from the stated size (natively the test runs under an allocation
// limit; under wine the process's peak memory is checked). A small valid
// file of each kind shows the writers make what the readers take.
#include "still_hostile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "qelutil.h"
#include "temp_dir.h"

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#endif

namespace {

using Info = int32_t(VEXA_WINAPI*)(const char*, QELImageInfo*);
using Load = int32_t(VEXA_WINAPI*)(const char*, QELImage*);
using LoadAlpha = int32_t(VEXA_WINAPI*)(const char*, QELImage*, QELImage*);

struct Kind {
  const char* extension;
  Info info;
  Load load;
  LoadAlpha loadAlpha;  // null where the kit has none
};

const Kind kKinds[] = {
    {".bmp", bmpinfo, loadbmp, nullptr},           {".pcx", pcxinfo, loadpcx, nullptr},
    {".tga", tgainfo, loadtga, loadtgawithalpha},  {".jpg", jpeginfo, loadjpg, nullptr},
    {".png", pnginfo, loadpng, loadpngwithalpha},  {".gif", gifinfo, loadgif, nullptr},
    {".tif", tiffinfo, loadtif, loadtifwithalpha},
};

const Kind& KindOf(const std::string& extension) {
  for (const Kind& k : kKinds)
    if (extension == k.extension) return k;
  return kKinds[0];
}

int32_t VEXA_WINAPI Quiet(const char*, uint32_t) {
  return 0;
}

#if defined(_WIN32)
uint64_t PeakBytes() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c) ? c.PeakWorkingSetSize : 0;
}
#endif

// VEXA_STILL_SEEDS=<folder> also writes each row's file there, as the seeds
// of the still fuzz targets (fuzz/seeds/still_image and still_library).
void WriteSeed(const vexatest::HostileStill& row) {
  const char* folder = std::getenv("VEXA_STILL_SEEDS");
  if (!folder) return;
  std::string stem = "hostile_";
  for (char c : row.what) stem += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  const std::string name = std::string(folder) + "/" + stem + row.extension;
  vexatest::WriteFileBytes(name, row.bytes.data(), row.bytes.size());
}

TEST(StillHostile, EveryKindRefusesSizesItsBytesCannotBack) {
  vexatest::TempDir dir;
#if defined(_WIN32)
  const uint64_t peakBefore = PeakBytes();
  EXPECT_GT(peakBefore, 0u) << "the process's peak memory is known";
#endif
  for (const vexatest::HostileStill& row : vexatest::HostileStills()) {
    SCOPED_TRACE(std::string(row.extension) + ": " + row.what);
    const Kind& kind = KindOf(row.extension);
    WriteSeed(row);
    const std::string name = dir.File(std::string("still") + row.extension);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, row.bytes.data(), row.bytes.size()));
    QELImageInfo info{};
    EXPECT_EQ(kind.info(name.c_str(), &info), row.answer);
    QELImage image, alpha;
    ASSERT_EQ(allocimage(&image, 16, 16, 24), 0);
    ASSERT_EQ(allocimage(&alpha, 16, 16, 8), 0);
    EXPECT_EQ(kind.load(name.c_str(), &image), row.answer);
    if (kind.loadAlpha) {
      EXPECT_EQ(kind.loadAlpha(name.c_str(), &image, &alpha), row.answer);
    }
    freeimage(&alpha);
    freeimage(&image);
    GFile* g = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2,
                         nullptr, nullptr, Quiet);
    if (row.answer != 0) {
      EXPECT_EQ(g, nullptr) << "the graphics input opens what the kit refuses";
    } else {
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(GFileGet(g, 0, 0, 0, 0, 1.0f, 0), 1);
    }
    if (g) GFileClose(g);
  }
#if defined(_WIN32)
  // No row may make the system's codecs reserve what the stated sizes ask
  // (gigabytes for the largest).
  EXPECT_LT(PeakBytes() - peakBefore, uint64_t(128) << 20);
#endif
}

}  // namespace
