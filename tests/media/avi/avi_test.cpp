// The AVI layer: clips written by one back-end read back by another, frame
// for frame and sample for sample; streams the readers must refuse; files
// cut short or with a broken index; the compressor options hook.
#include "media/avi/avi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "avi_clip.h"
#include "avi_writer.h"
#include "media/avi/riff.h"
#include "platform/file.h"
#include "temp_dir.h"

using namespace vexa::avi;

namespace {

struct BackendScope {
  explicit BackendScope(const AviBackend* b) { AviSelectBackend(b); }
  ~BackendScope() { AviSelectBackend(nullptr); }
};

std::vector<const AviBackend*> Backends() {
  std::vector<const AviBackend*> b{AviRiffBackend()};
  if (AviSystemBackend()) b.push_back(AviSystemBackend());
  return b;
}

std::vector<uint8_t> ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

struct ClipCase {
  const char* label;
  int32_t width, height;
  uint16_t bits;
  uint32_t frames, soundRate;
};

const ClipCase kClips[] = {
    {"8-bit with palette changes and sound", 34, 21, 8, 6, 22050},
    {"16-bit", 17, 9, 16, 3, 0},
    {"24-bit odd width and sound", 33, 16, 24, 5, 44100},
    {"32-bit", 8, 8, 32, 4, 0},
};

TEST(AviLayer, ClipsRoundTripBetweenEveryPairOfBackEnds) {
  vexatest::TempDir dir;
  for (const AviBackend* writer : Backends()) {
    for (const AviBackend* reader : Backends()) {
      for (const ClipCase& k : kClips) {
        SCOPED_TRACE(std::string(k.label) + ", written by " + writer->name + ", read by " +
                     reader->name);
        // The platform's writer on these machines fails on palette changes.
        const bool systemWriter = writer != AviRiffBackend(),
                   systemReader = reader != AviRiffBackend();
        const vexatest::AviClip clip = vexatest::MakeAviClip(k.width, k.height, k.bits, k.frames,
                                                             k.soundRate, systemWriter ? 0 : 2);
        const std::string name = dir.File("clip.avi");
        {
          BackendScope scope(writer);
          AviInit();
          const std::string written = vexatest::WriteAviClip(name, clip);
          EXPECT_EQ(written, "");
          if (!written.empty()) continue;
        }
        BackendScope scope(reader);
        AviInit();
        // The platform's reader on these machines applies no palette changes,
        // and its writer counts the sound length in writes, which its reader
        // then believes (ours counts the samples the file holds).
        vexatest::AviReaderQuirks quirks;
        quirks.keepsFirstPalette = systemReader;
        quirks.soundLengthInWrites = systemReader && systemWriter;
        EXPECT_EQ(vexatest::CompareAviClip(name, clip, quirks), "");
      }
    }
  }
}

// Writes a clip with stream information changed before the header goes out.
std::string WriteWithInfo(const vexatest::TempDir& dir, void (*change)(AviStreamInfo&)) {
  BackendScope scope(AviRiffBackend());
  const std::string name = dir.File("changed.avi");
  AviFile* file = AviFileOpen(name.c_str(), kAviOpenCreateWrite);
  AviStreamInfo vi{};
  vi.type = kStreamTypeVideo;
  vi.scale = 1;
  vi.rate = 25;
  vi.frame = AviRect{0, 0, 4, 4};
  change(vi);
  AviStream* s = AviFileCreateStream(file, &vi);
  AviBitmapHeader h{40, 4, 4, 1, 24, 0, 48, 0, 0, 0, 0};
  uint8_t px[48] = {};
  EXPECT_TRUE(AviStreamSetFormat(s, 0, &h, 40));
  EXPECT_TRUE(AviStreamWrite(s, 0, 1, px, 48, kAviKeyFrame, nullptr, nullptr));
  AviStreamRelease(s);
  AviFileRelease(file);
  return name;
}

TEST(AviLayer, StreamsWithNoRateScaleOrLengthAreRefused) {
  vexatest::TempDir dir;
  struct {
    const char* label;
    void (*change)(AviStreamInfo&);
  } cases[] = {
      {"rate 0", [](AviStreamInfo& i) { i.rate = 0; }},
      {"scale 0", [](AviStreamInfo& i) { i.scale = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = WriteWithInfo(dir, c.change);
    for (const AviBackend* reader : Backends()) {
      BackendScope scope(reader);
      EXPECT_EQ(AviStreamOpenFromFile(name.c_str(), kStreamTypeVideo, 0), nullptr) << reader->name;
    }
  }
  // A video stream with no frames has length 0.
  BackendScope scope(AviRiffBackend());
  const std::string name = dir.File("empty.avi");
  AviFile* file = AviFileOpen(name.c_str(), kAviOpenCreateWrite);
  AviStreamInfo vi{};
  vi.type = kStreamTypeVideo;
  vi.scale = 1;
  vi.rate = 25;
  AviStream* s = AviFileCreateStream(file, &vi);
  AviBitmapHeader h{40, 4, 4, 1, 24, 0, 48, 0, 0, 0, 0};
  EXPECT_TRUE(AviStreamSetFormat(s, 0, &h, 40));
  AviStreamRelease(s);
  AviFileRelease(file);
  for (const AviBackend* reader : Backends()) {
    BackendScope r(reader);
    EXPECT_EQ(AviStreamOpenFromFile(name.c_str(), kStreamTypeVideo, 0), nullptr) << reader->name;
  }
}

// Damaged copies of a good file: the reader opens what it can and every read
// stays inside the file (AddressSanitizer watches the buffers). The system
// back-end hands each of them to our own reader, so both give the same.
TEST(AviLayer, DamagedFilesReadOnlyWhatIsThere) {
  vexatest::TempDir dir;
  AviSelectBackend(AviRiffBackend());
  const vexatest::AviClip clip = vexatest::MakeAviClip(16, 8, 8, 6, 11025);
  const std::string good = dir.File("good.avi");
  ASSERT_EQ(vexatest::WriteAviClip(good, clip), "");
  const std::vector<uint8_t> bytes = ReadAll(good);
  ASSERT_GT(bytes.size(), 20000u);
  const size_t idx1 =
      riff::kWriterMoviList + 8 + riff::Le32(bytes.data() + riff::kWriterMoviList + 4);
  ASSERT_EQ(std::memcmp(bytes.data() + idx1, "idx1", 4), 0);
  struct Case {
    const char* label;
    std::vector<uint8_t> data;
    uint32_t framesAtLeast, framesAtMost;
  };
  std::vector<Case> cases;
  cases.push_back({"no index (cut before idx1)", {bytes.begin(), bytes.begin() + idx1}, 6, 6});
  // Each frame's chunks (picture, sound, palette changes) take about 1,650 bytes.
  cases.push_back({"cut inside the movi list",
                   {bytes.begin(), bytes.begin() + riff::kWriterMoviList + 12 + 3 * 1700},
                   2,
                   4});
  {
    std::vector<uint8_t> d = bytes;
    for (size_t e = idx1 + 8; e + 16 <= d.size(); e += 16)
      riff::Put32(d.data() + e + 8, 0x7FFFFFF0);
    cases.push_back({"index offsets past the end", d, 6, 6});
  }
  {
    std::vector<uint8_t> d = bytes;
    for (size_t e = idx1 + 8; e + 16 <= d.size(); e += 16)
      riff::Put32(d.data() + e + 12, 0xFFFFFFF0);
    cases.push_back({"index sizes past the end", d, 0, 6});
  }
  {
    std::vector<uint8_t> d = bytes;
    riff::Put32(d.data() + 4, 0xFFFFFFFF);
    riff::Put32(d.data() + 16, 0x7FFFFFFF);  // the header list's size
    cases.push_back({"header list size past the end", d, 0, 0});
  }
  // The two video stream headers that end the process inside wine's AVIFile.
  for (const uint32_t field : {32u, 44u}) {  // length, sample size
    std::vector<uint8_t> d = bytes;
    for (size_t at = 0; at + 56 <= d.size(); ++at)
      if (std::memcmp(&d[at], "strh", 4) == 0 && std::memcmp(&d[at + 8], "vids", 4) == 0)
        riff::Put32(d.data() + at + 8 + field, field == 32 ? 0x7FFFFFFF : 0x5A5A5A5A);
    cases.push_back(
        {field == 32 ? "video stream length 2^31 - 1" : "video sample size corrupted", d, 6, 6});
  }
  AviSelectBackend(nullptr);
  for (const Case& c : cases)
    for (const AviBackend* reader : Backends()) {
      SCOPED_TRACE(std::string(c.label) + ", " + reader->name);
      BackendScope scope(reader);
      const std::string name = dir.File("damaged.avi");
      ASSERT_TRUE(vexatest::WriteFileBytes(name, c.data.data(), c.data.size()));
      AviStream* v = AviStreamOpenFromFile(name.c_str(), kStreamTypeVideo, 0);
      // A file cut inside movi keeps its header's length; its frames end at
      // the break.
      AviStreamBreak at{};
      const int32_t frames = !v                        ? 0
                             : AviStreamBroken(v, &at) ? static_cast<int32_t>(at.wholeSamples)
                                                       : AviStreamLength(v);
      if (v && frames != AviStreamLength(v)) {
        EXPECT_EQ(AviStreamLength(v), 6);
      }
      EXPECT_GE(frames, static_cast<int32_t>(c.framesAtLeast));
      EXPECT_LE(frames, static_cast<int32_t>(c.framesAtMost));
      if (v) {
        AviGetFrame* g = AviStreamGetFrameOpen(v);
        for (int32_t f = -1; f <= frames; ++f) {
          const void* dib = AviStreamGetFrame(g, f);
          if (f < 0 || f == frames) {
            EXPECT_EQ(dib, nullptr);
          }
        }
        AviStreamGetFrameClose(g);
        AviStreamRelease(v);
      }
      if (AviStream* a = AviStreamOpenFromFile(name.c_str(), kStreamTypeAudio, 0)) {
        std::vector<uint8_t> buffer(4096);
        int32_t got = 1;
        for (int32_t at = 0; got > 0; at += got)
          ASSERT_TRUE(AviStreamRead(a, at, 1024, buffer.data(), 4096, nullptr, &got));
        AviStreamRelease(a);
      }
    }
}

// The platform's reader is given whole files only: a cut one, one whose
// index names no chunk or whose video header claims frames it lacks goes to
// our reader, as does a file that is no RIFF file; a header that also counts
// the frames of a following 'AVIX' RIFF (which this reader does not read)
// stays the platform's.
TEST(AviLayer, OnlyWholeFilesGoToThePlatformReader) {
  vexatest::TempDir dir;
  BackendScope scope(AviRiffBackend());
  const vexatest::AviClip clip = vexatest::MakeAviClip(16, 8, 24, 4, 11025);
  const std::string good = dir.File("good.avi");
  ASSERT_EQ(vexatest::WriteAviClip(good, clip), "");
  const std::vector<uint8_t> bytes = ReadAll(good);
  const size_t idx1 =
      riff::kWriterMoviList + 8 + riff::Le32(bytes.data() + riff::kWriterMoviList + 4);
  auto videoLength = [](std::vector<uint8_t> d, uint32_t length) {
    for (size_t at = 0; at + 56 <= d.size(); ++at)
      if (std::memcmp(&d[at], "strh", 4) == 0 && std::memcmp(&d[at + 8], "vids", 4) == 0)
        riff::Put32(d.data() + at + 8 + 32, length);
    return d;
  };
  std::vector<uint8_t> avix = videoLength(bytes, 9);
  for (const char* part : {"RIFF", "\4\0\0\0", "AVIX"}) avix.insert(avix.end(), part, part + 4);
  riff::Put32(avix.data() + bytes.size() + 4, 4);
  std::vector<uint8_t> wrongIndex = bytes;
  riff::Put32(wrongIndex.data() + idx1 + 8 + 16 * 3 + 12, 7);  // an entry's size
  // The file with the word at offset from the first tag set to value.
  auto patched = [&bytes](const char* tag, size_t offset, uint32_t value) {
    std::vector<uint8_t> d = bytes;
    for (size_t at = 0; at + 4 <= d.size(); ++at)
      if (std::memcmp(&d[at], tag, 4) == 0) {
        riff::Put32(d.data() + at + offset, value);
        break;
      }
    return d;
  };
  std::vector<uint8_t> compressed = patched("strf", 16, 16384);
  for (size_t at = 0; at + 4 <= compressed.size(); ++at)
    if (std::memcmp(&compressed[at], "strf", 4) == 0) {
      riff::Put32(compressed.data() + at + 8 + 16, FourCC('M', 'J', 'P', 'G'));
      break;
    }
  std::vector<uint8_t> zeroedIndex = bytes;
  std::fill(zeroedIndex.begin() + static_cast<ptrdiff_t>(idx1), zeroedIndex.end(), 0);
  std::vector<uint8_t> noIndex(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(idx1));
  riff::Put32(noIndex.data() + 4, static_cast<uint32_t>(idx1 - 8));
  struct {
    const char* label;
    std::vector<uint8_t> data;
    bool platform;
  } cases[] = {
      {"whole", bytes, true},
      {"cut inside idx1", {bytes.begin(), bytes.end() - 1}, false},
      {"an index entry's size wrong", wrongIndex, false},
      {"video header claims more frames", videoLength(bytes, 9), false},
      // Further RIFFs are read by ours, unless the pictures need a codec.
      {"the same, with an AVIX RIFF after", avix, false},
      // The platform reads RIFF files alone, and on some others never
      // returns: a file that is no RIFF file is ours to refuse.
      {"not a RIFF file", {bytes.begin() + 12, bytes.end()}, false},
      {"a RIFF file that is no AVI", patched("RIFF", 8, FourCC('W', 'A', 'V', 'E')), true},
      // Headers that contradict themselves go to our reader, and so does an
      // AVI it finds no header list in (it refuses that one).
      {"main header counts no stream", patched("avih", 32, 0), false},
      {"main header counts one stream of two", patched("avih", 32, 1), false},
      {"a stream's scale is 0", patched("strh", 28, 0), false},
      {"a stream's rate is 0", patched("strh", 32, 0), false},
      {"bitmap header larger than its format", patched("strf", 8, 0x80000000u), false},
      {"uncompressed frames smaller than the picture", patched("strf", 16, 16384), false},
      {"an unknown uncompressed depth", patched("strf", 20, 12u << 16 | 1), false},
      {"index past the end of the RIFF", patched("idx1", 4, 0xFFFFFFFFu), false},
      {"RIFF too short for its header list", patched("RIFF", 4, 4), false},
      // A codec's frames are the platform's to size.
      {"compressed frames smaller than the picture", compressed, true},
      // The main header says there is an index and none can be used.
      {"has-index flag, idx1 zeroed", zeroedIndex, false},
      {"has-index flag, no idx1", noIndex, false},
  };
  for (const auto& c : cases) {
    const std::string name = dir.File("verdict.avi");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, c.data.data(), c.data.size()));
    EXPECT_EQ(riff::PlatformMayRead(name.c_str()), c.platform) << c.label;
  }
}

// A file with a second RIFF 'AVIX': its OpenDML indexes give every RIFF's
// chunks where they can be used (no chunk is looked up at the open), the
// movi lists where not (walked, each chunk seen); each way every frame and
// sample is there.
TEST(AviLayer, FurtherRiffsAreReadFromTheirIndexesOrTheirMoviLists) {
  vexatest::TempDir dir;
  vexatest::RawAvi a;
  a.frames = 5;
  a.furtherFrames = 6;
  a.soundRate = 11025;
  a.openDmlIndex = true;
  const std::vector<uint8_t> indexed = vexatest::BuildRawAvi(a);
  std::vector<uint8_t> badIndex = indexed;
  for (size_t at = 0; at + 4 <= badIndex.size(); ++at)
    if (std::memcmp(&badIndex[at], "ix00", 4) == 0)
      badIndex[at + 11] = 3;  // not an index of chunks
  a.openDmlIndex = false;
  const std::vector<uint8_t> plain = vexatest::BuildRawAvi(a);
  const struct {
    const char* label;
    const std::vector<uint8_t>& bytes;
    bool fromIndex;
  } cases[] = {{"OpenDML indexes", indexed, true},
               {"an index of the wrong type", badIndex, false},
               {"no OpenDML index", plain, false}};
  for (const auto& c : cases) {
    const std::string name = dir.File("avix.avi");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, c.bytes.data(), c.bytes.size()));
    riff::RiffFile f;
    f.handle = plat::FileOpen(name.c_str(), plat::kFileRead, plat::FileShare::kRead,
                              plat::FileMode::kOpenExisting);
    ASSERT_NE(f.handle, nullptr);
    ASSERT_TRUE(riff::ReadFile(&f)) << c.label;
    plat::FileClose(f.handle);
    EXPECT_TRUE(f.extended) << c.label;
    ASSERT_EQ(f.streams.size(), 2u);
    EXPECT_EQ(f.streams[0].frames.size(), 11u) << c.label;
    EXPECT_EQ(f.streams[0].info.length, 11u) << c.label;
    EXPECT_EQ(f.streams[1].totalSamples, vexatest::RawAviSound(a).size() / 4) << c.label;
    EXPECT_FALSE(f.streams[0].broken || f.streams[1].broken) << c.label;
    EXPECT_EQ(f.streams[0].chunks[8].checked, !c.fromIndex) << c.label;
  }
}

bool Cancel(void*, uint32_t, AviStream*, AviCompressOptions*) {
  return false;
}
bool AcceptUnknownCompressor(void*, uint32_t, AviStream*, AviCompressOptions* o) {
  std::memset(o, 0, sizeof *o);
  o->type = kStreamTypeVideo;
  o->handler = FourCC('Q', 'Z', 'Q', 'Z');
  return true;
}

TEST(AviLayer, CompressorOptionsHookChoosesTheStream) {
  vexatest::TempDir dir;
  BackendScope scope(AviRiffBackend());
  const std::string name = dir.File("options.avi");
  AviFile* file = AviFileOpen(name.c_str(), kAviOpenCreateWrite);
  AviStreamInfo vi{};
  vi.type = kStreamTypeVideo;
  vi.handler = FourCC('M', 'S', 'V', 'C');
  vi.scale = 1;
  vi.rate = 10;
  vi.frame = AviRect{0, 0, 4, 2};
  AviStream* plain = AviFileCreateStream(file, &vi);
  ASSERT_NE(plain, nullptr);
  AviCompressOptions o{};
  o.quality = 9999;
  // The default accepts with no compressor and keeps the quality.
  ASSERT_TRUE(AviSaveOptions(nullptr, 0, plain, &o));
  EXPECT_EQ(o.handler, kHandlerUncompressed);
  EXPECT_EQ(o.quality, 9999u);
  AviStream* compressed = AviMakeCompressedStream(plain, &o);
  ASSERT_NE(compressed, nullptr);
  AviSetSaveOptionsHook(Cancel);
  EXPECT_FALSE(AviSaveOptions(nullptr, 0, plain, &o));
  AviSetSaveOptionsHook(AcceptUnknownCompressor);
  ASSERT_TRUE(AviSaveOptions(nullptr, 0, plain, &o));
  EXPECT_EQ(AviMakeCompressedStream(plain, &o), nullptr);
  AviSetSaveOptionsHook(nullptr);
  // Frames written to the compressed stream land in the plain one.
  AviBitmapHeader h{40, 4, 2, 1, 24, 0, 24, 0, 0, 0, 0};
  uint8_t px[24];
  for (int i = 0; i < 24; ++i) px[i] = static_cast<uint8_t>(i * 9);
  ASSERT_TRUE(AviStreamSetFormat(compressed, 0, &h, 40));
  ASSERT_TRUE(AviStreamWrite(compressed, 0, 1, px, 24, kAviKeyFrame, nullptr, nullptr));
  // Frame 1 is lost (a crash in the caller): frame 2 follows a dropped frame.
  ASSERT_TRUE(AviStreamWrite(compressed, 2, 1, px, 24, kAviKeyFrame, nullptr, nullptr));
  AviStreamRelease(compressed);
  AviStreamRelease(plain);
  AviFileRelease(file);
  AviStream* v = AviStreamOpenFromFile(name.c_str(), kStreamTypeVideo, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(AviStreamLength(v), 3);
  AviGetFrame* g = AviStreamGetFrameOpen(v);
  for (int32_t f = 0; f < 3; ++f) {
    const auto* dib = static_cast<const uint8_t*>(AviStreamGetFrame(g, f));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(std::memcmp(dib + 40, px, 24), 0) << f;
  }
  AviStreamGetFrameClose(g);
  AviStreamRelease(v);
}

}  // namespace
