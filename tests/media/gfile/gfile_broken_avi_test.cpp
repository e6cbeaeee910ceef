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

// Frames through the graphics input until it ends (at most limit).
std::vector<std::vector<uint8_t>> FramesOf(const std::string& name, uint32_t limit) {
  GFile* g = Open(name);
  if (!g) return {};
  std::vector<std::vector<uint8_t>> out = ReadFrames(g, limit);
  GFileClose(g);
  return out;
}

std::vector<uint8_t> SoundOf(const std::string& name) {
  SFile* s = OpenSound(name);
  if (!s) return {};
  std::vector<uint8_t> out = soundtest::ReadAll(s);
  SFileClose(s);
  return out;
}

// The further forms of AVI: a second RIFF 'AVIX' (with the OpenDML indexes
// and without, with and without idx1), the has-index flag with no index or
// a zeroed one, and a frame of a whole-looking file that its index names
// and that is not there. Each gives on every build the frames and sound
// our reader gives of the same frames in one plain RIFF, and cuts inside
// the second RIFF end at the last whole frame with one warning.
TEST(GFileBrokenAvi, EveryAviFormGivesItsFramesAndSoundOnEveryBuild) {
  NoMediaGraph noGraph;
  vexatest::TempDir dir;
  constexpr uint32_t kFirst = 15, kFurther = 15, kAll = kFirst + kFurther;
  vexatest::RawAvi plain;
  plain.frames = kAll;
  plain.soundRate = 22050;
  const std::vector<uint8_t> plainBytes = vexatest::BuildRawAvi(plain);
  const std::string plainName = dir.File("plain.avi");
  ASSERT_TRUE(vexatest::WriteFileBytes(plainName, plainBytes.data(), plainBytes.size()));
  vexa::avi::AviSelectBackend(vexa::avi::AviRiffBackend());
  const std::vector<std::vector<uint8_t>> frames = FramesOf(plainName, kAll + 5);
  vexa::avi::AviSelectBackend(nullptr);
  ASSERT_EQ(frames.size(), kAll);
  const std::vector<uint8_t> sound = vexatest::RawAviSound(plain);

  struct Form {
    const char* what;
    uint32_t first, further;
    bool openDml, index, rec, claimIndex, zeroIndex;
  };
  const Form kForms[] = {
      {"AVIX, idx1, no OpenDML index", kFirst, kFurther, false, true, false, false, false},
      {"AVIX, idx1, OpenDML index", kFirst, kFurther, true, true, false, false, false},
      {"AVIX, rec lists, no idx1", kFirst, kFurther, false, false, true, false, false},
      {"index flag, no idx1", kAll, 0, false, false, false, true, false},
      {"index flag, idx1 zeroed", kAll, 0, false, true, false, false, true},
  };
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.what);
    vexatest::RawAvi a;
    a.frames = f.first;
    a.furtherFrames = f.further;
    a.openDmlIndex = f.openDml;
    a.index = f.index;
    a.recLists = f.rec;
    a.claimIndex = f.claimIndex;
    a.soundRate = 22050;
    std::vector<uint8_t> bytes = vexatest::BuildRawAvi(a);
    std::vector<vexatest::ChunkPlace> video;  // every video chunk, both RIFFs
    for (size_t at = 0; at + 8 <= bytes.size();) {
      const std::string id(reinterpret_cast<const char*>(&bytes[at]), 4);
      const uint32_t size = Word(bytes, at + 4);
      if (id == "RIFF" || id == "LIST") {
        at += 12;
        continue;
      }
      if (id == "00db") video.push_back({id, at, at + 8 + size});
      if (id == "idx1" && f.zeroIndex)
        std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(at), 8 + size, 0);
      at += 8 + size + (size & 1);
    }
    ASSERT_EQ(video.size(), kAll);
    const std::string name = dir.File("form.avi");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    EXPECT_FALSE(vexa::avi::riff::PlatformMayRead(name.c_str()));
    ClearReports();
    EXPECT_EQ(FramesOf(name, kAll + 5), frames);
    EXPECT_EQ(SoundOf(name), sound);
    EXPECT_TRUE(WarningsAbout(name).empty()) << WarningsAbout(name)[0];
    if (!f.further) continue;
    // Cut inside the second RIFF's frames.
    for (const uint32_t k : {kFirst, kFirst + 6, kAll - 1}) {
      const size_t cut = (video[k].start + video[k].end) / 2;
      ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), cut));
      ClearReports();
      const auto got = FramesOf(name, kAll + 5);
      ASSERT_EQ(got.size(), k) << k;
      EXPECT_TRUE(std::equal(got.begin(), got.end(), frames.begin())) << k;
      const std::vector<std::string> warnings = WarningsAbout(name);
      ASSERT_EQ(warnings.size(), 1u) << k;
      EXPECT_EQ(warnings[0], name + " is cut short inside frame " + std::to_string(k + 1) +
                                 ": the input ends after frame " + std::to_string(k) + ".");
    }
  }
}

// A frame whose chunk the index names and which is not there (zeros in the
// middle of a file whose first and last chunks are whole): our reader finds
// it as that frame is read, and ends the input there with one warning, the
// sound with the last of it before the frame.
TEST(GFileBrokenAvi, AFrameTheIndexNamesAndThatIsNotThereEndsTheInput) {
  NoMediaGraph noGraph;
  vexatest::TempDir dir;
  vexatest::RawAvi a;
  a.frames = 20;
  a.soundRate = 22050;
  const std::vector<uint8_t> whole = vexatest::BuildRawAvi(a);
  const Layout layout = LayoutOf(whole);
  const std::string wholeName = dir.File("whole.avi"), name = dir.File("gap.avi");
  ASSERT_TRUE(vexatest::WriteFileBytes(wholeName, whole.data(), whole.size()));
  vexa::avi::AviSelectBackend(vexa::avi::AviRiffBackend());
  const auto frames = FramesOf(wholeName, 30);
  for (const size_t gap : {size_t{7}, size_t{13}}) {
    SCOPED_TRACE(gap);
    std::vector<uint8_t> bytes = whole;
    // Frame gap+1's sound and picture.
    std::fill(bytes.begin() + static_cast<ptrdiff_t>(layout.sound[gap].start),
              bytes.begin() + static_cast<ptrdiff_t>(layout.video[gap].end), 0);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    ClearReports();
    GFile* g = Open(name);
    ASSERT_NE(g, nullptr);
    const auto got = ReadFrames(g, 30);
    ASSERT_EQ(got.size(), gap);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), frames.begin()));
    EXPECT_EQ(g->inputEnded, 1u);
    GFileClose(g);
    std::vector<std::string> warnings = WarningsAbout(name);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Frame " + std::to_string(gap + 1) + " of " + name +
                               " is damaged (perhaps not yet written or downloaded): the input "
                               "ends after frame " +
                               std::to_string(gap) + ".");
    ClearReports();
    const std::vector<uint8_t> heard = SoundOf(name);
    size_t before = 0;
    for (size_t i = 0; i < gap; ++i) before += layout.sound[i].end - layout.sound[i].start - 8;
    EXPECT_EQ(heard,
              std::vector<uint8_t>(layout.soundBytes.begin(),
                                   layout.soundBytes.begin() + static_cast<ptrdiff_t>(before)));
    EXPECT_EQ(WarningsAbout(name).size(), 1u);
  }
  vexa::avi::AviSelectBackend(nullptr);
}

// An RLE8 AVI: where no decoder takes its pictures (natively; on every
// build when it is cut, as our reader reads it then), the graphics input
// says so and gives its sound alone.
TEST(GFileBrokenAvi, PicturesNoDecoderTakesAreReported) {
  NoMediaGraph noGraph;
  vexatest::TempDir dir;
  vexatest::RawAvi a;
  a.frames = 12;
  a.rle8 = true;
  a.soundRate = 22050;
  const std::vector<uint8_t> whole = vexatest::BuildRawAvi(a);
  const Layout layout = LayoutOf(whole);
  const std::string name = dir.File("rle.avi");
  const std::string text =
      "The pictures of " + name + " (RLE8) cannot be decoded here: the input leaves them out.";
  for (const bool cut : {false, true}) {
#ifdef _WIN32
    if (!cut) continue;  // the platform's codec decodes a whole one
#endif
    SCOPED_TRACE(cut);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, whole.data(),
                                         cut ? layout.video[9].start + 20 : whole.size()));
    ClearReports();
    GFile* g = Open(name);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, kGFileSoundOnly);
    EXPECT_TRUE(Reported(text, 4));
    GFileClose(g);
  }
}

}  // namespace
