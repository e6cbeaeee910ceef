// The stream handle: the golden stream, palette records, the reading modes and
// their threshold, an embedded stream through a caller's handle, short reads,
// rewinding, the log lines and malformed headers, tables and frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "golden.h"
#include "kavrin/output.h"
#include "kavrin_test_util.h"
#include "kavrin_writer.h"
#include "platform/file.h"
#include "temp_dir.h"

using kavrintest::OpenedStream;
using vexatest::KavrinWriter;

namespace {

// Logging is read once per process: turn it on before the first open, in a
// profile of the test's own.
const bool kLogging = [] {
#ifndef _WIN32
  static vexatest::TempDir dir;
  const std::string ini = dir.File("win.ini");
  const char text[] = "; the test's profile\n[Other]\nDebug=0\n[ kavrin ]\n debug = 1\n";
  vexatest::WriteFileBytes(ini, text, sizeof text - 1);
  setenv("QEL_PROFILE", ini.c_str(), 1);
#endif
  return true;
}();

void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

TEST(KavinMovie, GoldenStream) {
  OpenedStream s(GoldenKavrinStream());
  KavinMovie* m = s.movie;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->header.width, 4u);
  EXPECT_EQ(m->header.height, 4u);
  EXPECT_EQ(m->framePeriod10us, 10000u);
  EXPECT_TRUE(m->flags & kKavinInMemory);
  EXPECT_EQ(m->paletteChanged, 1u);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(m->palette[i][c], i == 7 && c == 0 ? 255 : 0) << i;
  std::vector<uint8_t> buf(16, 0);
  KavinSetOutput(m, 0, 0, 4, 4, buf.data(), 0);
  KavinDecodeFrame(m);
  EXPECT_EQ(buf, std::vector<uint8_t>(16, 7));
  // One frame, no ring: the advance reads frame 0 again, its palette rebuilt
  // from black and the change already handed on.
  std::memset(m->palette, 9, sizeof m->palette);
  KavinAdvanceFrame(m);
  EXPECT_EQ(m->currentFrame, 0u);
  EXPECT_EQ(m->paletteChanged, 0u);
  EXPECT_EQ(m->palette[7][0], 255);
  EXPECT_EQ(m->palette[6][0], 0);
}

TEST(KavinMovie, PaletteRecords) {
  uint8_t old[256][3];
  for (int i = 0; i < 256; ++i) old[i][0] = old[i][1] = old[i][2] = static_cast<uint8_t>(i);
  struct Case {
    const char* name;
    std::vector<uint8_t> entries;
    std::vector<std::pair<int, int>> expect;  // (index, red) pairs
  } cases[] = {
      {"keep 128 twice", {0xFF, 0xFF}, {{0, 0}, {200, 200}, {255, 255}}},
      {"copy 16-17 to 0-1", {0x41, 0x10, 0xFF, 0xFD}, {{0, 16}, {1, 17}, {2, 2}}},
      {"widening", {0x00, 0, 0, 0x10, 0, 0, 0x3F, 0, 0}, {{0, 0}, {1, 65}, {2, 255}, {3, 3}}},
      {"runs past 255 are cut", {0xFF, 0xFF, 0xFF, 0x05, 0, 0}, {{255, 255}}},
      {"copy source past 255 is cut",
       {0xFF, 0xFF - 8, 0x7F, 0xFA},
       {{248, 250}, {253, 255}, {254, 254}}},
      {"record ending early keeps the rest", {0x81, 0x3F, 0, 0}, {{2, 255}, {3, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t pal[256][3];
    std::memcpy(pal, old, sizeof pal);
    const auto record = vexatest::PaletteRecord(c.entries);
    // The entries alone: the padding of a record that stops early would be read as colours.
    KavinApplyPaletteRecord(pal, record.data(), static_cast<uint32_t>(1 + c.entries.size()));
    for (auto [i, red] : c.expect) EXPECT_EQ(pal[i][0], red) << i;
  }
}

// A stream of two frames of zeros over the golden trees, entries as given.
std::vector<uint8_t> ZeroFrames(uint32_t e0, uint32_t e1) {
  auto g = GoldenKavrinStream();
  std::vector<uint8_t> b(g.begin(), g.begin() + 104);
  Put(b, 12, 2);
  b.resize(104 + 8 + 2);
  Put(b, 104, e0);
  Put(b, 108, e1);
  b[112] = b[113] = 0;
  b.insert(b.end(), g.begin() + 109, g.begin() + 119);  // the trees
  b.resize(b.size() + (e0 & ~3u) + (e1 & ~3u), 0);
  return b;
}

TEST(KavinMovie, MemoryThreshold) {
  // The default buffer (8,192 bytes) holds streams of frame data up to 5/4 of it.
  OpenedStream a(ZeroFrames(5120, 5121));
  ASSERT_NE(a.movie, nullptr);
  EXPECT_TRUE(a.movie->flags & kKavinInMemory);
  OpenedStream b(ZeroFrames(5121, 5121));
  ASSERT_NE(b.movie, nullptr);
  EXPECT_FALSE(b.movie->flags & kKavinInMemory);
  EXPECT_EQ(b.movie->currentFrameSize, 5120u);
}

// A clip larger than the in-memory threshold, with a palette on frame 0 and a
// sound chunk on every frame.
KavrinWriter BigClip() {
  KavrinWriter w;
  w.width = 96, w.codedRows = 64;
  w.trackWords[0] = kKavinTrackSound | 8000;
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 256; ++i) rgb.insert(rgb.end(), {uint8_t(i % 64), uint8_t(i / 4), 7});
  for (int f = 0; f < 5; ++f) {
    vexatest::KavrinFrame fr;
    fr.picture.resize(96 * 64);
    for (size_t i = 0; i < fr.picture.size(); ++i)
      fr.picture[i] = static_cast<uint8_t>((i * 2654435761u >> (f + 7)) & 63);
    if (f == 0) fr.paletteRecord = vexatest::NewColourRecord(rgb);
    fr.chunks[0] = vexatest::RawChunk(std::vector<uint8_t>(100 + f, static_cast<uint8_t>(f)));
    w.frames.push_back(fr);
  }
  return w;
}

std::vector<std::vector<uint8_t>> DecodeAll(KavinMovie* m, int frames) {
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> buf(m->header.width * m->header.height, 0);
  KavinSetOutput(m, 0, 0, m->header.width, m->header.height, buf.data(), 0);
  for (int i = 0; i < frames; ++i) {
    KavinDecodeFrame(m);
    out.push_back(buf);
    KavinAdvanceFrame(m);
  }
  return out;
}

TEST(KavinMovie, EmbeddedThroughAHandle) {
  const KavrinWriter w = BigClip();
  const auto stream = w.Build();
  OpenedStream plain(stream);
  ASSERT_NE(plain.movie, nullptr);
  ASSERT_FALSE(plain.movie->flags & kKavinInMemory);
  const auto want = DecodeAll(plain.movie, 7);

  vexatest::TempDir dir;
  const std::string name = dir.File("host.bin");
  std::vector<uint8_t> host(5000 + stream.size() + 300, 0x66);
  std::fill(host.begin(), host.begin() + 5000, 0x77);
  for (size_t i = 0; i < stream.size(); ++i) host[5000 + i] = stream[i];
  vexatest::WriteFileBytes(name, host.data(), host.size());
  plat::File* f = plat::FileOpen(name.c_str(), plat::kFileRead | plat::kFileWrite,
                                 plat::FileShare::kReadWrite, plat::FileMode::kOpenExisting);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(plat::FileSeek(f, 5000));
  KavinMovie* m =
      KavinOpen(reinterpret_cast<const void*>(plat::FileNative(f)), kKavinOpenHandle, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->dataStart, 5000u + w.dataStart);
  // The first read of frame data ends on a 4096-byte boundary of the file.
  EXPECT_EQ(plat::FileTell(f) % 4096, 0);
  EXPECT_EQ(DecodeAll(m, 7), want);
  EXPECT_EQ(m->palette[5][0], 5 << 2);

  // Rewinding hands frame 0's palette on again.
  KavinRewind(m);
  EXPECT_EQ(m->currentFrame, 0u);
  EXPECT_EQ(m->paletteChanged, 1u);

  // A file cut short under the open handle: the next frames read short, set
  // the read error, and from then on the handle only counts frames.
  ASSERT_TRUE(plat::FileSeek(f, 5000 + w.dataStart + 3000));
  ASSERT_TRUE(plat::FileTruncateHere(f));
  for (int i = 0; i < 4 && !m->readError; ++i) KavinAdvanceFrame(m);
  EXPECT_EQ(m->readError, 1u);
  const uint32_t at = m->currentFrame;
  KavinAdvanceFrame(m);
  EXPECT_EQ(m->currentFrame, at + 1);
  uint8_t sound[256];
  EXPECT_EQ(KavinReadTrackSound(1u << 13, m, sound, sizeof sound), 0u);
  KavinClose(m);
  // The caller's handle stays open: it still seeks and reads the host's bytes.
  ASSERT_TRUE(plat::FileSeek(f, 4998));
  uint8_t around[4] = {};
  uint32_t got = 0;
  ASSERT_TRUE(plat::FileRead(f, around, 4, &got));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(around[0], 0x77);
  EXPECT_EQ(around[1], 0x77);
  EXPECT_EQ(around[2], stream[0]);
  EXPECT_EQ(around[3], stream[1]);
  plat::FileClose(f);
}

TEST(KavinMovie, LogLines) {
#ifdef _WIN32
  GTEST_SKIP() << "the log goes to the debugger";
#else
  auto bad = GoldenKavrinStream();
  bad[3] = '3';
  testing::internal::CaptureStderr();
  {
    OpenedStream s(bad);
    EXPECT_EQ(s.movie, nullptr);
  }
  {
    OpenedStream s(GoldenKavrinStream());
    EXPECT_NE(s.movie, nullptr);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("KavinOpen - file: "), std::string::npos);
  EXPECT_NE(log.find("Wasn't a Kavrin file\r\n"), std::string::npos);
  EXPECT_NE(log.find("KavinOpen returned: "), std::string::npos);
  EXPECT_NE(log.find("KavinClose: "), std::string::npos);
#endif
}

TEST(KavinMovie, MalformedStreamsRefused) {
  const auto good = GoldenKavrinStream();
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"magic", 0, 0x334E564B},
      {"width 6", 4, 6},
      {"width 32768", 4, 32768},
      {"height 0", 8, 0},
      {"height 2", 8, 2},
      {"no frames", 12, 0},
      {"frames past the file", 12, 1000},
      {"2^32 - 1 frames", 12, 0xFFFFFFFF},
      {"tree data past the file", 52, 0x7FFFFFFF},
      {"tree storage too small", 68, 12},
      {"frame past the file", 104, 12},
      {"frame entry huge", 104, 0xFFFFFFF8},
  };
  for (const auto& c : cases) {
    auto b = good;
    Put(b, c.at, c.value);
    OpenedStream s(b);
    EXPECT_EQ(s.movie, nullptr) << c.name;
  }
  for (size_t cut = 0; cut < good.size(); ++cut) {
    OpenedStream s(std::vector<uint8_t>(good.begin(), good.begin() + cut));
    EXPECT_EQ(s.movie, nullptr) << "cut at " << cut;
  }
  EXPECT_EQ(KavinOpen(nullptr, 0, 0), nullptr);
  vexatest::TempDir dir;
  EXPECT_EQ(KavinOpen(dir.File("missing.kvn").c_str(), 0, 0), nullptr);
}

TEST(KavinMovie, DamagedFramesPaintNothing) {
  KavrinWriter w = BigClip();
  w.frames.resize(2);
  auto b = w.Build();
  // Frame 0: its palette record's length byte claims more than the frame.
  auto badPalette = b;
  badPalette[w.dataStart] = 0xFF;
  OpenedStream s(badPalette);
  ASSERT_NE(s.movie, nullptr);
  EXPECT_TRUE(s.movie->frameDamaged);
  std::vector<uint8_t> buf(96 * 64, 0xAB);
  KavinSetOutput(s.movie, 0, 0, 96, 64, buf.data(), 0);
  KavinDecodeFrame(s.movie);
  EXPECT_EQ(buf, std::vector<uint8_t>(96 * 64, 0xAB));
  // Frame 0's chunk claims more than the frame (or less than its own length word).
  for (uint32_t length : {0x7FFFFFF0u, 2u}) {
    auto badChunk = b;
    Put(badChunk, w.dataStart + w.frames[0].paletteRecord.size(), length);
    OpenedStream t(badChunk);
    ASSERT_NE(t.movie, nullptr);
    EXPECT_TRUE(t.movie->frameDamaged);
    EXPECT_EQ(t.movie->chunks[0], nullptr);
    uint8_t sound[64];
    EXPECT_EQ(KavinReadTrackSound(1u << 13, t.movie, sound, sizeof sound), 0u);
  }
}

}  // namespace

namespace {

TEST(KavinMovie, OutputBinding) {
  OpenedStream s(GoldenKavrinStream());
  KavinMovie* m = s.movie;
  ASSERT_NE(m, nullptr);
  std::vector<uint8_t> a(64, 0), b(64, 0);
  KavinSetOutput(m, 0, 0, 8, 8, a.data(), 0);
  KavinOutputDesc* first = m->output;
  ASSERT_NE(first, nullptr);
  KavinSetOutput(m, 4, 2, 8, 8, b.data(), 0);  // the same descriptor, moved
  EXPECT_EQ(m->output, first);
  KavinDecodeFrame(m);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(b[y * 8 + x], y >= 2 && y < 6 && x >= 4 ? 7 : 0);
  EXPECT_EQ(a, std::vector<uint8_t>(64, 0));
  KavinSetOutput(m, 0, 0, 8, 8, nullptr, 0);
  EXPECT_EQ(m->output, nullptr);
  KavinSetOutput(m, 6, 0, 8, 8, a.data(), 0);  // the picture would pass the row's end
  EXPECT_EQ(m->output, nullptr);
  KavinDecodeFrame(m);
  EXPECT_EQ(a, std::vector<uint8_t>(64, 0));
}

}  // namespace
