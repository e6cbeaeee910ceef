// AVI files that break part-way (cut short at every chunk boundary and
// inside chunks, or zero-filled from a frame on with and without their
// index), read to the end through both inputs: the graphics input gives the
// whole frames and the sound input the sound before the break, then each
// ends with one warning naming the file; nothing past the break counts. On
// Windows these files go to our own RIFF reader, not the platform's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "avi_clip.h"
#include "avi_writer.h"
#include "gfile_test_support.h"
#include "media/avi/avi.h"
#include "media/avi/riff.h"
#include "media/directshow/media_graph.h"
#include "media/gfile/gfile.h"
#include "media/ogfile/backends.h"
#include "media/sfile/sfile.h"
#include "qelutil.h"
#include "sound_files.h"
#include "temp_dir.h"

using namespace gfiletest;

namespace {

constexpr uint32_t kFrames = 12;

// The output writer's AVI through the library (the platform's writer on
// Windows), 8 x 4 at 25 frames a second, with 16-bit stereo sound or none.
std::vector<uint8_t> OutputWriterAvi(const std::string& name, bool sound) {
  vexa::ogfile::AviOps ops = vexa::ogfile::PlatformAviOps();
  ops.chooseCompression = [](void*, void*, void** compressed) {
    *compressed = nullptr;  // uncompressed, without the dialog
    return true;
  };
  vexa::ogfile::SetAviOps(&ops);
  const uint32_t w = 8, h = 4;
  OGFile* f = OGFileCreate(nullptr, name.c_str(), kFrames, 25, 1, w, h, w, Record,
                           OGFileReplaceExisting, 0);
  if (f) {
    std::vector<uint32_t> pixels(w * h);
    size_t made = 0;
    for (uint32_t n = 0; n < kFrames; ++n) {
      for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x030507u * (i + 3 * n);
      std::vector<uint8_t> part(sound ? OGFilePutSoundAmount(f, 22050, 16, 2) : 0);
      OGFilePut(f, pixels.data(), nullptr);
      for (size_t i = 0; i < part.size(); ++i) part[i] = uint8_t((made + i) * 7 + 3);
      if (!part.empty()) OGFilePutSound(f, part.data(), uint32_t(part.size()));
      made += part.size();
    }
    OGFileClose(f);
  }
  vexa::ogfile::SetAviOps(nullptr);
  return vexatest::ReadFileBytes(name);
}

// Our RIFF writer through the AVI layer: 8-bit frames with palette changes
// and 16-bit stereo sound.
std::vector<uint8_t> RiffWriterAvi(const std::string& name, bool) {
  const vexatest::AviClip clip = vexatest::MakeAviClip(16, 8, 8, kFrames, 11025);
  vexa::avi::AviSelectBackend(vexa::avi::AviRiffBackend());
  const std::string failed = vexatest::WriteAviClip(name, clip);
  vexa::avi::AviSelectBackend(nullptr);
  return failed.empty() ? vexatest::ReadFileBytes(name) : std::vector<uint8_t>{};
}

std::vector<uint8_t> RawAvi(bool rec, bool index, bool sound) {
  vexatest::RawAvi a;
  a.frames = kFrames;
  a.recLists = rec;
  a.index = index;
  a.soundRate = sound ? 22050 : 0;
  return vexatest::BuildRawAvi(a);
}

struct Kind {
  const char* what;
  std::vector<uint8_t> (*make)(const std::string& name);
  bool sound;
};

const Kind kKinds[] = {
    {"output writer, sound", [](const std::string& n) { return OutputWriterAvi(n, true); }, true},
    {"output writer, no sound", [](const std::string& n) { return OutputWriterAvi(n, false); },
     false},
    {"RIFF writer, 8 bits, sound", [](const std::string& n) { return RiffWriterAvi(n, true); },
     true},
    {"rec interleave, sound", [](const std::string&) { return RawAvi(true, true, true); }, true},
    {"no index, sound", [](const std::string&) { return RawAvi(false, false, true); }, true},
    {"no index, no sound", [](const std::string&) { return RawAvi(false, false, false); }, false},
};

// Where a file's frames and sound lie in movi.
struct Layout {
  std::vector<vexatest::ChunkPlace> video, sound, lists;  // lists: 'rec ' groups
  size_t moviStart = 0, moviEnd = 0, indexStart = 0, indexEnd = 0;
  std::vector<uint8_t> soundBytes;  // what the sound chunks hold, in order
  // The sound header's length gives the samples the file holds (the
  // platform's writer under wine counts writes there instead).
  bool soundLengthInSamples = true;
};

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

Layout LayoutOf(const std::vector<uint8_t>& bytes) {
  Layout l;
  uint64_t soundClaim = 0;
  for (const vexatest::ChunkPlace& c : vexatest::WalkRiff(bytes)) {
    if (c.id == "LIST movi") {
      l.moviStart = c.start;
      l.moviEnd = c.end;
    } else if (c.id == "idx1") {
      l.indexStart = c.start;
      l.indexEnd = c.end;
    } else if (c.start > l.moviStart && c.end <= l.moviEnd && l.moviEnd) {
      const std::string type = c.id.substr(2);
      if (c.id == "LIST rec ") l.lists.push_back(c);
      if (type == "db" || type == "dc") l.video.push_back(c);
      if (type == "wb") {
        l.sound.push_back(c);
        l.soundBytes.insert(l.soundBytes.end(), bytes.begin() + static_cast<ptrdiff_t>(c.start + 8),
                            bytes.begin() + static_cast<ptrdiff_t>(c.end));
      }
    } else if (c.id == "strh" && std::memcmp(&bytes[c.start + 8], "auds", 4) == 0) {
      // The length (samples), then strf's block align.
      const uint32_t length = Word(bytes, c.start + 8 + 32);
      const size_t strf = c.start + 8 + Word(bytes, c.start + 4);
      const uint32_t block = bytes[strf + 8 + 12] | bytes[strf + 8 + 13] << 8;
      soundClaim = uint64_t{length} * block;
    }
  }
  l.soundLengthInSamples = soundClaim == l.soundBytes.size();
  return l;
}

// The outputs of every frame, as the host reads them.
std::vector<std::vector<uint8_t>> ReadFrames(GFile* g, uint32_t limit) {
  std::vector<std::vector<uint8_t>> out;
  for (uint32_t n = 0; n < limit && !g->inputEnded; ++n) {
    if (GFileGet(g, 0, 0, 0, 100, 1.0f, 0) != 1) break;
    out.emplace_back(g->outputBuffer, g->outputBuffer + size_t{g->outputPitch} * g->outputHeight);
  }
  return out;
}

std::vector<std::string> WarningsAbout(const std::string& name) {
  std::vector<std::string> out;
  for (const Report& r : Reports())
    if (r.kind == 4 && r.text.find(name) != std::string::npos) out.push_back(r.text);
  return out;
}

SFile* OpenSound(const std::string& name) {
  return SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, Record);
}

struct Reference {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> sound;
};

// A damaged copy: cut at `at`, or zeros from `at` to `zeroEnd`.
struct Damage {
  size_t at;
  bool zeroed;
  size_t zeroEnd;
  std::string Text() const {
    return (zeroed ? "zeroed from " : "cut at ") + std::to_string(at) +
           (zeroed ? " to " + std::to_string(zeroEnd) : "");
  }
};

std::vector<Damage> DamagesOf(const Layout& l, size_t size) {
  std::vector<Damage> out;
  std::vector<size_t> cuts = {l.moviStart + 6, l.moviStart + 12};
  auto addChunk = [&](const vexatest::ChunkPlace& c) {
    for (const size_t at : {c.start, c.start + 5, c.start + 8, (c.start + c.end) / 2, c.end})
      cuts.push_back(at);
  };
  for (const auto* list : {&l.video, &l.sound, &l.lists})
    for (const auto& c : *list) addChunk(c);
  cuts.push_back(l.moviEnd);
  if (l.indexStart) {
    for (const size_t at :
         {l.indexStart + 4, l.indexStart + 8 + 16, (l.indexStart + l.indexEnd) / 2, l.indexEnd - 1})
      cuts.push_back(at);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (const size_t at : cuts)
    if (at < size) out.push_back({at, false, 0});
  // Zeros from the start of each frame (its 'rec ' list where there is
  // one), to the end and, with an index, up to the index.
  std::vector<size_t> starts;
  for (const auto& c : l.lists.empty() ? l.video : l.lists) starts.push_back(c.start);
  for (const size_t at : starts) {
    out.push_back({at, true, size});
    if (l.indexStart) out.push_back({at, true, l.indexStart});
  }
  return out;
}

// What a damaged copy must give: the frames and the sound bytes that lie
// whole before the damage.
struct Expect {
  size_t frames = 0, soundBytes = 0;
};

Expect ExpectOf(const Layout& l, size_t at) {
  Expect e;
  for (const auto& c : l.video) e.frames += c.end <= at;
  for (const auto& c : l.sound)
    if (c.end <= at) e.soundBytes += c.end - c.start - 8;
  return e;
}

void CheckPictures(const std::string& name, const std::string& what, const Damage& d,
                   const Expect& e, const Reference& ref) {
  ClearReports();
  GFile* g = Open(name);
  const std::vector<std::string> opened = WarningsAbout(name);
  if (e.frames == 0) {
    // No whole frame: no input, and a file broken inside movi says so.
    EXPECT_EQ(g, nullptr) << what;
    GFileClose(g);
    return;
  }
  ASSERT_NE(g, nullptr) << what;
  EXPECT_TRUE(opened.empty()) << what << ": " << opened[0];
  const auto got = ReadFrames(g, 3 * kFrames);
  ASSERT_EQ(got.size(), std::min<size_t>(e.frames, kFrames)) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], ref.frames[i]) << what << " " << i;
  EXPECT_EQ(g->inputEnded, 1u) << what;
  EXPECT_EQ(g->framesRead, got.size()) << what;
  const std::vector<std::string> warnings = WarningsAbout(name);
  if (e.frames >= kFrames) {
    EXPECT_TRUE(warnings.empty()) << what << ": " << warnings[0];
  } else {
    const std::string n = std::to_string(e.frames + 1), last = std::to_string(e.frames);
    const std::string text =
        d.zeroed ? "Frame " + n + " of " + name +
                       " is damaged (perhaps not yet written or downloaded): the input ends "
                       "after frame " +
                       last + "."
                 : name + " is cut short inside frame " + n + ": the input ends after frame " +
                       last + ".";
    ASSERT_EQ(warnings.size(), 1u) << what;
    EXPECT_EQ(warnings[0], text) << what;
    EXPECT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 0) << what;
    EXPECT_EQ(g->framesRead, got.size()) << what;
  }
  GFileClose(g);
}

void CheckSound(const std::string& name, const std::string& what, const Damage& d, const Expect& e,
                const Reference& ref, bool lengthInSamples) {
  ClearReports();
  SFile* s = OpenSound(name);
  if (e.soundBytes == 0) {
    EXPECT_TRUE(s == nullptr || soundtest::ReadAll(s).empty()) << what;
    SFileClose(s);
    return;
  }
  ASSERT_NE(s, nullptr) << what;
  const std::vector<uint8_t> got = soundtest::ReadAll(s, 3000);
  EXPECT_EQ(got.size(), e.soundBytes) << what;
  EXPECT_TRUE(std::equal(got.begin(), got.end(), ref.sound.begin())) << what;
  EXPECT_EQ(SFileGet(s, nullptr, 0), 0u);
  const std::vector<std::string> warnings = WarningsAbout(name);
  if (e.soundBytes < ref.sound.size()) {
    ASSERT_EQ(warnings.size(), 1u) << what;
    EXPECT_NE(warnings[0].find(d.zeroed ? "is damaged" : "is cut short inside frame"),
              std::string::npos)
        << what << ": " << warnings[0];
  } else if (lengthInSamples) {
    // All the sound is there; a header that counts something else cannot
    // tell, and the break is reported.
    EXPECT_TRUE(warnings.empty()) << what << ": " << warnings[0];
  }
  SFileClose(s);
}

// Both inputs try the system media graph before AVI. It reads no AVI under
// wine, and making one for each of the hundreds of copies here would take
// most of the run: none is made.
struct NoMediaGraph {
  NoMediaGraph() {
    vexa::ds::SetGraphFactory([] { return std::unique_ptr<vexa::ds::MediaGraph>(); });
  }
  ~NoMediaGraph() { vexa::ds::SetGraphFactory(nullptr); }
};

TEST(GFileBrokenAvi, EveryCutAndZeroFillEndsBothInputsAtTheBreak) {
  NoMediaGraph noGraph;
  vexatest::TempDir dir;
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.what);
    const std::string wholeName = dir.File("whole.avi");
    const std::vector<uint8_t> whole = k.make(wholeName);
    ASSERT_FALSE(whole.empty());
    ASSERT_TRUE(vexatest::WriteFileBytes(wholeName, whole.data(), whole.size()));
    const Layout layout = LayoutOf(whole);
    ASSERT_EQ(layout.video.size(), kFrames);
    ASSERT_EQ(layout.sound.empty(), !k.sound);

    // The pictures the file holds, through our own reader (the platform's
    // under wine applies no palette changes).
    Reference ref;
    ClearReports();
    vexa::avi::AviSelectBackend(vexa::avi::AviRiffBackend());
    GFile* g = Open(wholeName);
    vexa::avi::AviSelectBackend(nullptr);
    ASSERT_NE(g, nullptr);
    ref.frames = ReadFrames(g, kFrames + 5);
    GFileClose(g);
    ASSERT_EQ(ref.frames.size(), kFrames);
    ref.sound = layout.soundBytes;
    if (k.sound && layout.soundLengthInSamples) {
      // (The platform's reader under wine takes the writes it counts as
      // samples: a whole file of its writer is read with that quirk.)
      SFile* s = OpenSound(wholeName);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(soundtest::ReadAll(s), ref.sound);
      SFileClose(s);
    }
    EXPECT_TRUE(WarningsAbout(wholeName).empty());
    // Only whole files go to the platform's reader.
    EXPECT_TRUE(vexa::avi::riff::PlatformMayRead(wholeName.c_str()));

    for (const Damage& d : DamagesOf(layout, whole.size())) {
      std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(d.at));
      if (d.zeroed) {
        bytes.resize(d.zeroEnd, 0);
        bytes.insert(bytes.end(), whole.begin() + static_cast<ptrdiff_t>(d.zeroEnd), whole.end());
      }
      const std::string name = dir.File("broken.avi");
      ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
      const Expect e = ExpectOf(layout, d.at);
      const std::string what = d.Text();
      EXPECT_FALSE(vexa::avi::riff::PlatformMayRead(name.c_str())) << what;
      CheckPictures(name, what, d, e, ref);
      if (k.sound) CheckSound(name, what, d, e, ref, layout.soundLengthInSamples);
    }
  }
}

// In a list, a broken AVI entry ends the list where it breaks, with its
// warning, as a broken Vexa entry does: the next entry's frames would come
// as frames past the break.
TEST(GFileBrokenAvi, ABrokenEntryEndsAList) {
  NoMediaGraph noGraph;
  vexatest::TempDir dir;
  const std::vector<uint8_t> whole = RawAvi(true, true, true);
  const Layout layout = LayoutOf(whole);
  const std::string wholeName = dir.File("whole.avi"), name = dir.File("broken.avi");
  ASSERT_TRUE(vexatest::WriteFileBytes(wholeName, whole.data(), whole.size()));
  const std::string list = dir.File("movies.lst"), text = name + "\n" + wholeName + "\n";
  ASSERT_TRUE(vexatest::WriteFileBytes(list, text.data(), text.size()));
  for (const bool zeroed : {false, true}) {
    const size_t at = layout.lists[5].start + (zeroed ? 0 : 20);
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(at));
    if (zeroed) bytes.resize(whole.size(), 0);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    ClearReports();
    GFile* g = Open(list);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ReadFrames(g, 3 * kFrames).size(), 5u) << zeroed;
    EXPECT_EQ(g->inputEnded, 1u);
    EXPECT_EQ(WarningsAbout(name).size(), 1u) << zeroed;
    EXPECT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 0);
    GFileClose(g);
  }
}

// A first frame before the break gives the whole frames from it; one past
// the break gives none, and the warning names where the file broke.
TEST(GFileBrokenAvi, AFirstFrameCountsFromTheFilesStart) {
  NoMediaGraph noGraph;
  vexatest::TempDir dir;
  const std::vector<uint8_t> whole = RawAvi(false, true, true);
  const Layout layout = LayoutOf(whole);
  const std::string name = dir.File("broken.avi");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, whole.data(), layout.video[5].start + 30));
  const std::string text = name + " is cut short inside frame 6: the input ends after frame 5.";
  for (const int32_t first : {3, 9}) {
    ClearReports();
    GFile* g = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, first, 0, 0, 0, 256, 0, 2,
                         2, nullptr, nullptr, Record);
    ASSERT_NE(g, nullptr) << first;
    EXPECT_EQ(ReadFrames(g, 3 * kFrames).size(), first == 3 ? 3u : 0u) << first;
    EXPECT_EQ(g->inputEnded, 1u);
    EXPECT_TRUE(Reported(text, 4)) << first;
    EXPECT_EQ(WarningsAbout(name).size(), 1u) << first;
    GFileClose(g);
  }
}

}  // namespace
