// End to end: a Vexa file read through the graphics input and written by the
// output writer as AVI, Flic and PNG stills; each output read back through
// its reader equals the frames the graphics input decoded, frame for frame.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "container_builder.h"
#include "gfile_test_support.h"
#include "media/avi/avi.h"
#include "media/gfile/gfile.h"
#include "ogfile_fakes.h"
#include "plane_assembler.h"
#include "temp_dir.h"

namespace {

using namespace ogtest;

// Four frames of 32 x 16 in flat 8 x 8 blocks whose colours change by frame.
std::vector<uint8_t> Clip(uint32_t frames) {
  // Each frame has three planes, one of 32 x 16 and two of 16 x 8, and every block gets type 6 and
  // one flat colour. k runs on across all three planes of a frame, so colours step by 9 through a
  // cycle of five while each frame adds 20: frame 0 uses 40 to 76 and frame 3 uses 100 to 136, all
  // within a byte.
  vexatest::ContainerBuilder b;
  for (uint32_t i = 0; i < frames; ++i) {
    vexatest::PlaneSpec y = vexatest::MakePlane(32, 16), c1 = vexatest::MakePlane(16, 8),
                        c2 = vexatest::MakePlane(16, 8);
    uint32_t k = 0;
    for (auto* p : {&y, &c1, &c2})
      for (auto& blk : p->blocks) {
        blk.type = 6;
        blk.color = static_cast<uint8_t>(40 + 20 * i + 9 * (k++ % 5));
      }
    auto planes = vexatest::AssembleFrame({nullptr, &y, &c1, &c2, false});
    b.frames.push_back({true, planes});
  }
  return b.Build();
}

// Top-down B, G, R, 0 words of one frame.
using Frame = std::vector<uint32_t>;

TEST(OGFileConvert, VexaThroughGFileIntoAviFlicAndPng) {
  vexatest::TempDir dir;
  const auto clip = Clip(4);
  const std::string source = dir.File("movie.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(source, clip.data(), clip.size()));
  GFile* g = gfiletest::Open(source);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->trueColour, 1u);
  const uint32_t w = g->outputWidth, h = g->outputHeight, frames = g->frames;
  ASSERT_EQ(frames, 4u);
  std::vector<Frame> decoded;
  for (uint32_t n = 0; n < frames; ++n) {
    // GFileGet is called with the same arguments for each of the frames, and each call must return
    // 1 before that frame's pixels are read through Out32.
    ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
    Frame f(size_t(w) * h);
    // The top byte is masked off, so a frame holds colour only and can be compared with what each
    // reader gives back.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) f[y * w + x] = gfiletest::Out32(g, x, y) & 0xFFFFFF;
    decoded.push_back(f);
  }
  GFileClose(g);

  // The 8-bit form for the Flic: one palette of every colour of the clip.
  std::map<uint32_t, uint8_t> index;
  // index maps each colour to its palette slot in the order the colour is first seen, and the
  // palette stores R, G, B taken from bits 16, 8 and 0 of the word.
  std::vector<uint8_t> palette(768, 0);
  for (const Frame& f : decoded)
    for (uint32_t c : f)
      if (!index.count(c)) {
        // The map's size before insertion is the next free slot; a 257th colour would wrap to slot
        // 0, which the size check below catches.
        const uint8_t i = uint8_t(index.size());
        index[c] = i;
        palette[3 * i] = uint8_t(c >> 16);
        palette[3 * i + 1] = uint8_t(c >> 8);
        palette[3 * i + 2] = uint8_t(c);
      }
  ASSERT_LE(index.size(), 256u);
  EXPECT_GE(index.size(), 8u);  // the frames are pictures, not one flat colour
  EXPECT_NE(decoded[0], decoded[1]);

  vexa::ogfile::AviOps ops = vexa::ogfile::PlatformAviOps();
  // Answering true with no compressed stream keeps the AVI uncompressed and shows no dialog, so
  // the read-back frames are raw rows.
  ops.chooseCompression = [](void*, void*, void** compressed) {
    *compressed = nullptr;
    return true;
  };
  vexa::ogfile::SetAviOps(&ops);
  const std::string avi = dir.File("movie.avi"), flic = dir.File("movie.flc");
  // After the name come the frame count, rate 25 and scale 1, width, height, pitch in pixels,
  // callback, flags and depth; depth 0 means 32-bit input and 1 asks for 8-bit input, which only
  // the Flic gets.
  OGFile* outAvi = OGFileCreate(nullptr, avi.c_str(), frames, 25, 1, w, h, w, Callback,
                                OGFileReplaceExisting, 0);
  OGFile* outPng = OGFileCreate(nullptr, dir.File("still.png").c_str(), frames, 25, 1, w, h, w,
                                Callback, OGFileReplaceExisting, 0);
  OGFile* outFlic = OGFileCreate(nullptr, flic.c_str(), frames, 25, 1, w, h, w, Callback,
                                 OGFileReplaceExisting, 1);
  ASSERT_TRUE(outAvi && outPng && outFlic);
  for (const Frame& f : decoded) {
    std::vector<uint8_t> indices(f.size());
    for (size_t i = 0; i < f.size(); ++i) indices[i] = index[f[i]];
    OGFilePut(outAvi, f.data(), nullptr);
    OGFilePut(outPng, f.data(), nullptr);
    OGFilePut(outFlic, indices.data(), palette.data());
  }
  EXPECT_EQ(outAvi->writeError | outPng->writeError | outFlic->writeError, 0u);
  // Four frames give one-digit numbers, so the stills run from still0.png to still3.png.
  EXPECT_STREQ(outPng->shownName, "still0.png to still3.png");
  OGFileClose(outAvi);
  OGFileClose(outPng);
  EXPECT_GT(OGFileClose(outFlic), 128u);
  // Reset before ops goes out of scope, because the writer was given its address.
  vexa::ogfile::SetAviOps(nullptr);

  vexa::avi::AviStream* video =
      vexa::avi::AviStreamOpenFromFile(avi.c_str(), vexa::avi::kStreamTypeVideo, 0);
  ASSERT_NE(video, nullptr);
  QELFlic* reader = QELFlicOpen(flic.c_str());
  ASSERT_NE(reader, nullptr);
  // The Flic reader's rows and height are rounded up to multiples of 4; for this clip 32 and 16
  // stay as they are.
  const uint32_t flicPitch = (w + 3) & ~3u;
  std::vector<uint8_t> flicFrame(size_t(flicPitch) * ((h + 3) & ~3u));
  // 24-bit AVI rows are padded to a multiple of 4 bytes: 32 pixels x 3 = 96, already a multiple.
  const uint32_t aviRow = (w * 3 + 3) & ~3u;
  std::vector<uint8_t> aviFrame(size_t(aviRow) * h);
  for (uint32_t n = 0; n < frames; ++n) {
    SCOPED_TRACE(n);
    const Frame& want = decoded[n];
    int32_t bytes = 0;
    ASSERT_TRUE(vexa::avi::AviStreamRead(video, int32_t(n), 1, aviFrame.data(),
                                         int32_t(aviFrame.size()), &bytes, nullptr));
    ASSERT_GE(QELFlicGetNext(reader, flicFrame.data()), 1u);
    const uint8_t* flicPalette = QELFlicGetPalette(reader);
    QELImage still;
    ASSERT_EQ(allocimage(&still, w, h, 24), 0);
    ASSERT_EQ(loadpng(dir.File("still" + std::to_string(n) + ".png").c_str(), &still), 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t c = want[y * w + x];
        // AVI and PNG images are stored bottom-up as B, G, R bytes, so stored row h-1-y holds
        // screen row y and its three bytes rebuild the word.
        const uint8_t* a = &aviFrame[(h - 1 - y) * aviRow + 3 * x];
        ASSERT_EQ(a[0] | a[1] << 8 | a[2] << 16, c) << "AVI " << x << "," << y;
        const uint8_t* p = still.pixels + size_t(h - 1 - y) * still.pitch + 3 * x;
        ASSERT_EQ(p[0] | p[1] << 8 | p[2] << 16, c) << "PNG " << x << "," << y;
        // Flic palette entries are R, G, B, so the bytes go back into the word in reverse order.
        const uint8_t* q = flicPalette + 3 * flicFrame[y * flicPitch + x];
        ASSERT_EQ(q[2] | q[1] << 8 | q[0] << 16, c) << "Flic " << x << "," << y;
      }
    freeimage(&still);
  }
  QELFlicClose(reader);
  vexa::avi::AviStreamRelease(video);
  // The media callback must have received no report at any point of the conversion.
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
