// The Flic writer: round trips through the reader over several sizes and
// kinds of content, the ring frame back to frame 1, and byte goldens of the
// header, the palette chunks and the chunk choices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "flic_builder.h"
#include "media/flic/flic.h"
#include "temp_dir.h"

using Bytes = std::vector<uint8_t>;

namespace {

struct Frame {
  Bytes pixels;   // height rows of width bytes
  Bytes palette;  // 768 bytes, or empty for no palette change
};

Bytes Palette(uint32_t seed) {
  Bytes p(768);
  for (uint32_t i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(i * 7 + seed * 13 + (i >> 4));
  return p;
}

// A clip: gradient, a moving block, the same frame again, a palette change
// (entries 10-12 and 200) with the block moved, noise, and a moved block.
std::vector<Frame> MakeClip(uint32_t w, uint32_t h) {
  std::vector<Frame> clip;
  Bytes base(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) base[y * w + x] = static_cast<uint8_t>((x / 8 + y / 8) * 3);
  auto block = [&](uint32_t at) {
    Bytes b = base;
    for (uint32_t y = at % h; y < std::min(h, at % h + h / 4 + 1); ++y)
      for (uint32_t x = at % w; x < std::min(w, at % w + w / 5 + 1); ++x)
        b[y * w + x] = static_cast<uint8_t>(200 + x % 3);
    return b;
  };
  clip.push_back({base, Palette(1)});
  clip.push_back({block(3), {}});
  clip.push_back({block(3), Palette(1)});  // same frame, same palette
  Bytes changed = Palette(1);
  for (int e : {10, 11, 12, 200}) changed[e * 3] ^= 0x55;
  clip.push_back({block(w / 3), changed});
  std::mt19937 rng(7);
  Bytes noise(base.size());
  for (uint8_t& v : noise) v = static_cast<uint8_t>(rng());
  clip.push_back({noise, {}});
  clip.push_back({block(w / 2 + 1), {}});
  return clip;
}

std::string Write(const vexatest::TempDir& dir, uint32_t w, uint32_t h, int32_t period,
                  const std::vector<Frame>& clip, uint32_t* size = nullptr) {
  const std::string name = dir.File("out.flc");
  QELOFlic* f = QELOFlicCreate(name.c_str(), w, h, period);
  EXPECT_NE(f, nullptr);
  if (!f) return name;
  for (const Frame& fr : clip)
    EXPECT_EQ(
        QELOFlicPutNext(f, fr.pixels.data(), fr.palette.empty() ? nullptr : fr.palette.data()), 1u);
  const uint32_t s = QELOFlicClose(f);
  if (size) *size = s;
  return name;
}

Bytes ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t Le16(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8;
}

struct Chunk {
  uint32_t type;
  Bytes data;
};
// The frame chunks of a file as (frame size, sub-chunks).
std::vector<std::pair<uint32_t, std::vector<Chunk>>> Frames(const Bytes& file) {
  std::vector<std::pair<uint32_t, std::vector<Chunk>>> out;
  for (size_t at = 128; at + 16 <= file.size();) {
    const uint32_t size = Le32(file, at), n = Le16(file, at + 6);
    EXPECT_EQ(Le16(file, at + 4), 0xF1FAu);
    std::vector<Chunk> chunks;
    size_t c = at + 16;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t cs = Le32(file, c);
      chunks.push_back({Le16(file, c + 4), Bytes(file.begin() + c + 6, file.begin() + c + cs)});
      c += cs;
    }
    EXPECT_EQ(c, at + size);
    out.emplace_back(size, std::move(chunks));
    at += size;
  }
  return out;
}

void ExpectFrame(QELFlic* r, const Bytes& buffer, const Bytes& pixels, uint32_t w, uint32_t h) {
  for (uint32_t y = 0; y < h; ++y)
    ASSERT_EQ(std::memcmp(buffer.data() + y * r->pitch, pixels.data() + y * w, w), 0)
        << "row " << y;
}

TEST(FlicWriter, RoundTripsThroughTheReaderIncludingTheRingFrame) {
  vexatest::TempDir dir;
  const std::pair<uint32_t, uint32_t> sizes[] = {
      {320, 200}, {640, 480}, {322, 201}, {2, 2}, {64, 1}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<Frame> clip = MakeClip(w, h);
    const std::string name = Write(dir, w, h, -3336, clip);
    // The same file with the ring frame counted, so that the reader decodes it.
    Bytes withRing = ReadFile(name);
    withRing[6] = static_cast<uint8_t>(clip.size() + 1);
    const std::string ringName = dir.File("ring.flc");
    ASSERT_TRUE(vexatest::WriteFileBytes(ringName, withRing.data(), withRing.size()));
    for (const std::string& n : {name, ringName}) {
      QELFlic* r = QELFlicOpen(n.c_str());
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->period, -3336);
      Bytes buffer(vexa::flic::QELFlicFrameBytes(r), 0xEE);
      Bytes palette = clip[0].palette;
      for (size_t i = 0; i < clip.size(); ++i) {
        SCOPED_TRACE(i);
        const bool changes = !clip[i].palette.empty() && clip[i].palette != palette;
        EXPECT_EQ(QELFlicGetNext(r, buffer.data()), i == 0 || changes ? 2u : 1u);
        if (!clip[i].palette.empty()) palette = clip[i].palette;
        ExpectFrame(r, buffer, clip[i].pixels, w, h);
        EXPECT_EQ(Bytes(QELFlicGetPalette(r), QELFlicGetPalette(r) + 768), palette);
      }
      // After the last frame: the ring frame, or frame 1 again.
      EXPECT_EQ(QELFlicGetNext(r, buffer.data()), 2u);
      ExpectFrame(r, buffer, clip[0].pixels, w, h);
      EXPECT_EQ(Bytes(QELFlicGetPalette(r), QELFlicGetPalette(r) + 768), clip[0].palette);
      QELFlicClose(r);
    }
  }
}

// After the last frame the first frame's colours come back, whatever its
// palette holds (all zeros included) and however few entries the later
// frames changed; read on through a second pass, every frame keeps its
// palette.
TEST(FlicWriter, EveryPassAfterAWrapShowsEachFramesPalette) {
  vexatest::TempDir dir;
  const uint32_t w = 32, h = 15;
  for (const Bytes& first : {Bytes(768, 0), Palette(1)}) {
    std::vector<Frame> clip;
    Bytes palette = first;
    for (uint32_t n = 0; n < 8; ++n) {
      Bytes pixels(size_t(w) * h);
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * (n + 1));
      if (n > 0)
        for (uint32_t e = 0; e < 8; ++e) palette[(e * 29 + n) % 256 * 3] += uint8_t(n * 40 + 1);
      clip.push_back({pixels, palette});
    }
    const std::string name = Write(dir, w, h, -3336, clip);
    QELFlic* r = QELFlicOpen(name.c_str());
    ASSERT_NE(r, nullptr);
    Bytes buffer(vexa::flic::QELFlicFrameBytes(r));
    for (size_t i = 0; i < 3 * clip.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(QELFlicGetNext(r, buffer.data()), 0u);
      ExpectFrame(r, buffer, clip[i % clip.size()].pixels, w, h);
      EXPECT_EQ(Bytes(QELFlicGetPalette(r), QELFlicGetPalette(r) + 768),
                clip[i % clip.size()].palette);
    }
    QELFlicClose(r);
  }
}

TEST(FlicWriter, HeaderGolden) {
  vexatest::TempDir dir;
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{640, 480}, {320, 200}}) {
    const std::vector<Frame> clip = MakeClip(w, h);
    uint32_t size = 0;
    const Bytes f = ReadFile(Write(dir, w, h, -3336, clip, &size));
    ASSERT_GE(f.size(), 128u);
    const auto frames = Frames(f);
    Bytes expected(128, 0);
    auto put16 = [&](size_t at, uint32_t v) { expected[at] = v & 0xFF, expected[at + 1] = v >> 8; };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    put32(0, static_cast<uint32_t>(f.size()));
    put16(4, 0xAF12);
    put16(6, static_cast<uint32_t>(clip.size()));
    put16(8, w);
    put16(10, h);
    put16(12, 8);
    put16(14, 3);
    put32(16, 33);
    put32(26, static_cast<uint32_t>(-3336));
    put16(38, w == 320 ? 6 : 1);
    put16(40, w == 320 ? 5 : 1);
    put32(80, 128);
    put32(84, 128 + frames[0].first);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 128), expected) << w;
    EXPECT_EQ(size, f.size());
    EXPECT_EQ(frames.size(), clip.size() + 1);  // the ring frame
  }
  // A period in milliseconds is stored as the speed, with no creator.
  const Bytes f = ReadFile(Write(dir, 4, 2, 50, {{Bytes(8, 1), Palette(0)}}));
  EXPECT_EQ(Le32(f, 16), 50u);
  EXPECT_EQ(Le32(f, 26), 0u);
}

TEST(FlicWriter, ChunkChoicesAndPaletteGoldens) {
  vexatest::TempDir dir;
  for (auto [w, h, delta] :
       {std::tuple<uint32_t, uint32_t, uint32_t>{640, 480, 7}, {320, 200, 12}}) {
    SCOPED_TRACE(w);
    const std::vector<Frame> clip = MakeClip(w, h);
    const auto frames = Frames(ReadFile(Write(dir, w, h, -3336, clip)));
    ASSERT_EQ(frames.size(), 7u);
    // Frame 1: the whole palette in one packet, then a run-length coding.
    ASSERT_EQ(frames[0].second.size(), 2u);
    EXPECT_EQ(frames[0].second[0].type, 4u);
    Bytes full{1, 0, 0, 0};
    full.insert(full.end(), clip[0].palette.begin(), clip[0].palette.end());
    EXPECT_EQ(frames[0].second[0].data, full);
    EXPECT_EQ(frames[0].second[1].type, 15u);
    // Frame 2: a delta.
    ASSERT_EQ(frames[1].second.size(), 1u);
    EXPECT_EQ(frames[1].second[0].type, delta);
    // Frame 3 equals frame 2 with the same palette: an empty frame chunk.
    EXPECT_EQ(frames[2].first, 16u);
    EXPECT_TRUE(frames[2].second.empty());
    // Frame 4: entries 10-12 and 200 changed: two packets.
    ASSERT_EQ(frames[3].second.size(), 2u);
    const Bytes& p = clip[3].palette;
    Bytes packets{2, 0, 10, 3};
    packets.insert(packets.end(), p.begin() + 30, p.begin() + 39);
    packets.insert(packets.end(), {187, 1});
    packets.insert(packets.end(), p.begin() + 600, p.begin() + 603);
    EXPECT_EQ(frames[3].second[0].data, packets);
    // Frame 5, noise: copied (width x height + 6 bytes of chunk).
    ASSERT_EQ(frames[4].second.size(), 1u);
    EXPECT_EQ(frames[4].second[0].type, 16u);
    EXPECT_EQ(frames[4].second[0].data.size() + 6, w * h + 6);
    EXPECT_EQ(frames[4].second[0].data, clip[4].pixels);
  }
}

TEST(FlicWriter, RefusesSizesItCannotWrite) {
  vexatest::TempDir dir;
  const std::string name = dir.File("bad.flc");
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{3, 2}, {0, 2}, {2, 0}, {8194, 2}, {2, 8193}})
    EXPECT_EQ(QELOFlicCreate(name.c_str(), w, h, -3336), nullptr) << w << "x" << h;
  EXPECT_EQ(QELOFlicCreate(dir.File("no/such/dir.flc").c_str(), 4, 4, -3336), nullptr);
  EXPECT_EQ(QELOFlicClose(nullptr), 0u);
  // A name without extension gets ".flc".
  QELOFlic* f = QELOFlicCreate(dir.File("plain").c_str(), 4, 2, -3336);
  ASSERT_NE(f, nullptr);
  QELOFlicClose(f);
  QELFlic* r = QELFlicOpen(dir.File("plain.flc").c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->frames, 0u);
  QELFlicClose(r);
}

// On a full disk (a folder named by VEXA_FULL_DISK, which the full-disk check
// mounts and fills) frames small enough to stay in the writer's buffer are
// taken, and the close, whose writes fail, answers 0: no finished file.
TEST(FlicWriter, AFullDiskIsNoFinishedFile) {
  const char* disk = std::getenv("VEXA_FULL_DISK");
  if (!disk || !*disk) GTEST_SKIP() << "VEXA_FULL_DISK names no folder on a full disk";
  const std::string name = std::string(disk) + "/out.flc";
  const std::vector<Frame> clip = MakeClip(16, 16);
  QELOFlic* f = QELOFlicCreate(name.c_str(), 16, 16, -3336);
  ASSERT_NE(f, nullptr);
  for (const Frame& fr : clip)
    QELOFlicPutNext(f, fr.pixels.data(), fr.palette.empty() ? nullptr : fr.palette.data());
  EXPECT_EQ(QELOFlicClose(f), 0u);
}

}  // namespace
