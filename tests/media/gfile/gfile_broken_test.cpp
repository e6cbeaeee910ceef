// Movie inputs that break part-way (cut short, or frames of zeros where a
// download has not yet arrived), through both inputs: the graphics input
// gives the whole frames and the sound input the sound before the break,
// then each ends with one warning that names the file and the frame; nothing
// past the break counts as read or comes again as new, also inside a list
// that names a whole movie after the broken one.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "container_builder.h"
#include "decoder/movie/movie.h"
#include "decoder/movie/step.h"
#include "gfile_test_support.h"
#include "kavrin/kavin.h"
#include "kavrin_writer.h"
#include "media/flic/flic.h"
#include "media/gfile/gfile.h"
#include "plane_assembler.h"
#include "rla_writer.h"
#include "sound_movie.h"
#include "temp_dir.h"

using namespace gfiletest;

namespace {

constexpr uint32_t kFrames = 12;

// Frame i of every kind is a flat picture of level 10 + 16 x i.
uint8_t Level(uint32_t i) {
  return static_cast<uint8_t>(10 + 16 * i);
}

// A movie, where its frames end in the file and, when the sound input reads
// it too, the sound bytes its frames give up to the end of each.
struct Movie {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> ends;
  std::vector<uint64_t> soundEnds;
};

// The flat planes of frame i.
std::vector<uint8_t> FlatPlanes(uint32_t i) {
  vexatest::PlaneSpec y = vexatest::MakePlane(32, 16), c1 = vexatest::MakePlane(16, 8),
                      c2 = vexatest::MakePlane(16, 8);
  for (auto* p : {&y, &c1, &c2})
    for (auto& blk : p->blocks) {
      blk.type = 6;
      blk.color = p == &y ? Level(i) : 128;
    }
  return vexatest::AssembleFrame({nullptr, &y, &c1, &c2, false});
}

std::vector<uint32_t> VexaEnds(const vexatest::ContainerBuilder& b) {
  std::vector<uint32_t> ends;
  uint32_t at = b.IndexOffset() + 4 * (kFrames + 1);
  for (const auto& f : b.frames) ends.push_back(at += static_cast<uint32_t>(f.bytes.size()));
  return ends;
}

// A tone track coded by our sound encoder, paced as the writer paces it (at
// 4 frames a second the packets of the later frames carry sound too).
Movie VexaWithSound() {
  vexatest::SoundMovie m = vexatest::MakeSoundMovie(kFrames, 4, 1, {{0, 22050, 1, true, true}});
  for (uint32_t i = 0; i < kFrames; ++i) {
    std::vector<uint8_t>& bytes = m.builder.frames[i].bytes;
    bytes.erase(bytes.end() - 4, bytes.end());  // the empty Y plane
    const std::vector<uint8_t> planes = FlatPlanes(i);
    bytes.insert(bytes.end(), planes.begin(), planes.end());
  }
  Movie movie{m.builder.Build(), VexaEnds(m.builder), {}};
  uint64_t sound = 0;
  for (uint32_t bytes : m.packetBytes[0]) movie.soundEnds.push_back(sound += bytes);
  return movie;
}

// noisy: 1-based frame whose planes are noise inside well-formed framing
// (which stops the plane decoder), or 0.
Movie VexaPictures(uint32_t noisy = 0) {
  vexatest::ContainerBuilder b;
  for (uint32_t i = 0; i < kFrames; ++i) {
    if (i + 1 == noisy)
      b.AddFrame(400, true, 5);
    else
      b.frames.push_back({true, FlatPlanes(i)});
  }
  const std::vector<uint8_t> bytes = b.Build();
  return {bytes, VexaEnds(b), {}};
}

// side x side pictures (64 and up are read frame by frame, smaller ones are
// held in memory), with a raw 8-bit track when sound is asked for.
Movie Kavrin(uint32_t side, bool sound) {
  vexatest::KavrinWriter w;
  w.width = w.codedRows = side;
  if (sound) w.trackWords[0] = kKavinTrackSound | 8000;
  std::vector<uint8_t> rgb6(768);
  for (int i = 0; i < 256; ++i)
    rgb6[3 * i] = rgb6[3 * i + 1] = rgb6[3 * i + 2] = static_cast<uint8_t>(i / 4);
  uint32_t noise = 1;
  for (uint32_t f = 0; f < kFrames; ++f) {
    vexatest::KavrinFrame k;
    // Varied rows, so that every frame has bytes of its own.
    k.picture.resize(size_t{side} * side);
    for (size_t p = 0; p < k.picture.size(); ++p) {
      noise = noise * 1103515245u + 12345u;
      k.picture[p] = static_cast<uint8_t>(side > 16 ? noise >> 24 : Level(f) + p % 7);
    }
    if (f == 0) k.paletteRecord = vexatest::NewColourRecord(rgb6);
    if (sound) {
      std::vector<uint8_t> pcm(100);
      for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(f * 20 + i);
      k.chunks[0] = vexatest::RawChunk(pcm);
    }
    w.frames.push_back(k);
  }
  Movie m{w.Build(), {}, {}};
  uint32_t at = w.dataStart;
  for (uint32_t f = 0; f < kFrames; ++f) {
    m.ends.push_back(at += vexatest::GetWord(m.bytes, 104 + 4 * f) & ~3u);
    if (sound) m.soundEnds.push_back(100 * (f + 1));
  }
  return m;
}

Movie RawMovie() {
  Movie m{RawFile(kFrames, 8, 4, 4000), {}, {}};
  for (uint32_t i = 0; i < kFrames; ++i) m.ends.push_back(20 + 4 + 768 + (i + 1) * (4 + 32));
  return m;
}

Movie FlicMovie() {
  vexatest::TempDir dir;
  const std::string name = dir.File("whole.flc");
  QELOFlic* w = QELOFlicCreate(name.c_str(), 10, 6, 40);
  if (!w) return {};
  uint8_t palette[768];
  for (int k = 0; k < 768; ++k) palette[k] = static_cast<uint8_t>(k / 3);
  for (uint32_t f = 0; f < kFrames; ++f) {
    uint8_t pixels[60];
    for (uint32_t p = 0; p < 60; ++p) pixels[p] = static_cast<uint8_t>(Level(f) + p);
    QELOFlicPutNext(w, pixels, f == 0 ? palette : nullptr);
  }
  QELOFlicClose(w);
  Movie m{vexatest::ReadFileBytes(name), {}, {}};
  const std::vector<uint8_t>& bytes = m.bytes;
  // Frame 1's offset is at 80; each frame chunk starts with its size (a
  // prefix chunk, type 0xF100, is no frame). The ring frame after the last
  // frame is not read.
  auto word = [&](size_t at) {
    return at + 4 <= bytes.size() ? vexatest::GetWord(bytes, at) : static_cast<uint32_t>(0);
  };
  size_t at = word(80);
  while (m.ends.size() < kFrames && at + 16 <= bytes.size()) {
    const uint32_t size = word(at);
    const bool prefix = (word(at + 4) >> 16) == 0xF100;
    if (size < 16) break;
    at += size;
    if (!prefix) m.ends.push_back(static_cast<uint32_t>(at));
  }
  if (m.ends.size() != kFrames) m.bytes.clear();
  return m;
}

// The outputs of every frame, as the host reads them.
std::vector<std::vector<uint8_t>> ReadAll(GFile* g, uint32_t limit) {
  std::vector<std::vector<uint8_t>> out;
  for (uint32_t n = 0; n < limit && !g->inputEnded; ++n) {
    if (GFileGet(g, 0, 0, 0, 100, 1.0f, 0) != 1) break;
    out.emplace_back(g->outputBuffer, g->outputBuffer + size_t{g->outputPitch} * g->outputHeight);
  }
  return out;
}

// Every byte the sound input gives, in the source's format; with again, a
// second pass after SFileReset too.
std::vector<uint8_t> Sound(const std::string& name, std::vector<uint8_t>* again = nullptr) {
  SFile* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, Record);
  std::vector<uint8_t> out;
  if (!s) return out;
  auto pass = [s](std::vector<uint8_t>* to) {
    uint8_t buffer[1000];
    for (int guard = 0; guard < 100000; ++guard) {
      const uint32_t n = SFileGet(s, buffer, sizeof buffer);
      if (n == 0) break;
      to->insert(to->end(), buffer, buffer + n);
    }
  };
  pass(&out);
  if (again) {
    SFileReset(s);
    pass(again);
  }
  SFileClose(s);
  return out;
}

uint32_t Warnings() {
  uint32_t n = 0;
  for (const Report& r : Reports()) n += r.kind == 4;
  return n;
}

// The one warning names the file and the first frame that was not read.
bool WarnedAbout(const std::string& name, size_t frame) {
  const std::string at = "rame " + std::to_string(frame);
  for (const Report& r : Reports())
    if (r.kind == 4 && r.text.find(name) != std::string::npos) {
      const size_t p = r.text.find(at);
      return p != std::string::npos &&
             (p + at.size() == r.text.size() || !std::isdigit(r.text[p + at.size()]));
    }
  return false;
}

enum class Damage { kCut, kZeroed };

struct Kind {
  const char* what;
  const char* extension;
  std::function<Movie()> make;
  bool lists;  // also read inside a list (raw frames are probed last: slow under wine)
};

TEST(GFileBroken, EveryMovieKindEndsAtItsLastWholeFrameInBothInputs) {
  vexatest::TempDir dir;
  const Kind kinds[] = {
      {"Vexa with sound", ".vxa", VexaWithSound, true},
      {"Vexa", ".vxa", [] { return VexaPictures(); }, true},
      {"Kavrin held in memory", ".kvn", [] { return Kavrin(16, true); }, true},
      {"Kavrin read frame by frame", ".kvn", [] { return Kavrin(64, true); }, true},
      {"Kavrin without sound", ".kvn", [] { return Kavrin(16, false); }, true},
      {"raw frames", ".frm", RawMovie, false},
      {"Flic", ".flc", FlicMovie, true},
  };
  for (const Kind& k : kinds) {
    const Movie movie = k.make();
    ASSERT_FALSE(movie.bytes.empty()) << k.what;
    ASSERT_EQ(movie.ends.size(), kFrames) << k.what;
    const std::string wholeName = dir.File(std::string("whole") + k.extension);
    ASSERT_TRUE(vexatest::WriteFileBytes(wholeName, movie.bytes.data(), movie.bytes.size()));
    GFile* g = Open(wholeName);
    ASSERT_NE(g, nullptr) << k.what;
    const auto reference = ReadAll(g, kFrames + 5);
    GFileClose(g);
    ASSERT_EQ(reference.size(), kFrames) << k.what;
    const std::vector<uint8_t> wholeSound =
        movie.soundEnds.empty() ? std::vector<uint8_t>{} : Sound(wholeName);
    if (!movie.soundEnds.empty()) {
      ASSERT_FALSE(wholeSound.empty()) << k.what;
      ASSERT_LE(wholeSound.size(), movie.soundEnds.back()) << k.what;
      ASSERT_GT(wholeSound.size(), movie.soundEnds[kFrames / 2]) << k.what;
    }

    // Cut inside the last frame, at a frame's end, half-way through the
    // frames and inside frame 3; zero-filled to the file's length from the end of frames 11,
    // 6 and 1.
    const std::vector<uint32_t>& ends = movie.ends;
    for (Damage d : {Damage::kCut, Damage::kZeroed}) {
      const size_t size = movie.bytes.size();
      const std::vector<size_t> places =
          d == Damage::kZeroed
              ? std::vector<size_t>{ends[10], ends[5], ends[0]}
              : std::vector<size_t>{size_t{ends.back()} - 3, ends[7], (ends[0] + ends.back()) / 2,
                                    size_t{ends[2]} - 8};
      for (const size_t at : places) {
        std::vector<uint8_t> bytes(movie.bytes.begin(),
                                   movie.bytes.begin() + static_cast<ptrdiff_t>(at));
        if (d == Damage::kZeroed) bytes.resize(size, 0);
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= at) ++whole;
        const std::string name = dir.File(std::string("broken") + k.extension);
        ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
        const std::string listName = dir.File("movies.lst");
        const std::string text = name + "\n" + wholeName + "\n";
        ASSERT_TRUE(vexatest::WriteFileBytes(listName, text.data(), text.size()));
        // The sound of the whole frames, as the whole movie gives it.
        std::vector<uint8_t> wantSound = wholeSound;
        if (whole > 0 && !movie.soundEnds.empty() && wantSound.size() > movie.soundEnds[whole - 1])
          wantSound.resize(movie.soundEnds[whole - 1]);
        for (const bool list : {false, true}) {
          if (list && !k.lists) continue;
          const std::string what = std::string(k.what) +
                                   (d == Damage::kCut ? " cut at " : " zeroed from ") +
                                   std::to_string(at) + (list ? " in a list" : "");
          ClearReports();
          g = Open(list ? listName : name);
          ASSERT_NE(g, nullptr) << what;
          const auto got = ReadAll(g, 3 * kFrames);
          EXPECT_EQ(got.size(), whole) << what;
          for (size_t i = 0; i < got.size() && i < whole; ++i)
            EXPECT_EQ(got[i], reference[i]) << what << " " << i;
          // The end: input ended, no frame, and nothing more counts as read.
          EXPECT_EQ(g->inputEnded, 1u) << what;
          if (!list) {
            EXPECT_EQ(g->framesRead, got.size()) << what;
          }
          EXPECT_EQ(Warnings(), 1u) << what;
          EXPECT_TRUE(WarnedAbout(name, whole + 1)) << what;
          EXPECT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 0) << what;
          if (!list) {
            EXPECT_EQ(g->framesRead, got.size()) << what;
          }
          // A reset starts a new pass: the same whole frames, the same one
          // warning at the same place.
          ClearReports();
          GFileReset(g);
          const auto again = ReadAll(g, 3 * kFrames);
          EXPECT_EQ(again.size(), whole) << what << " after a reset";
          EXPECT_TRUE(again == got) << what << " after a reset";
          EXPECT_EQ(Warnings(), 1u) << what << " after a reset";
          EXPECT_TRUE(WarnedAbout(name, whole + 1)) << what << " after a reset";
          GFileClose(g);
          // From frame 3 on: the frames before it are skipped (a break among
          // them ends the input at once).
          if (!list) {
            ClearReports();
            g = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 256, 0, 2, 2,
                          nullptr, nullptr, Record);
            ASSERT_NE(g, nullptr) << what;
            const auto fromThird = ReadAll(g, 3 * kFrames);
            EXPECT_EQ(fromThird.size(), whole > 2 ? whole - 2 : 0) << what << " from frame 3";
            for (size_t i = 0; i < fromThird.size() && i + 2 < whole; ++i)
              EXPECT_EQ(fromThird[i], reference[i + 2]) << what << " from frame 3, " << i;
            EXPECT_EQ(Warnings(), 1u) << what << " from frame 3";
            EXPECT_TRUE(WarnedAbout(name, whole + 1)) << what << " from frame 3";
            GFileClose(g);
          }
          if (movie.soundEnds.empty()) continue;
          ClearReports();
          const std::vector<uint8_t> sound = Sound(list ? listName : name);
          EXPECT_EQ(sound.size(), wantSound.size()) << what;
          EXPECT_TRUE(sound == wantSound) << what;
          EXPECT_EQ(Warnings(), 1u) << what;
          EXPECT_TRUE(WarnedAbout(name, whole + 1)) << what;
          // The pass after SFileReset gives the same sound, and warns again.
          ClearReports();
          std::vector<uint8_t> soundAgain;
          Sound(list ? listName : name, &soundAgain);
          EXPECT_EQ(soundAgain.size(), wantSound.size()) << what << " after a reset";
          EXPECT_TRUE(soundAgain == wantSound) << what << " after a reset";
          EXPECT_EQ(Warnings(), 2u) << what << " after a reset";
        }
      }
    }
  }
}

// Zeros that begin inside a frame leave its size words whole: the frame is
// decoded from partly zeros and given where its planes still decode (as
// they do for every placement here), and taken as damage where the plane
// decoder stops on it, as it does on a frame of noise; the next frame is
// damage in any case. The movie's own decode says which.
TEST(GFileBroken, AVexaFrameIsDamageWhereThePlaneDecoderStopsOnIt) {
  vexatest::TempDir dir;
  const Movie movie = VexaPictures();
  const std::string wholeName = dir.File("whole.vxa"), name = dir.File("zeros.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(wholeName, movie.bytes.data(), movie.bytes.size()));
  GFile* g = Open(wholeName);
  ASSERT_NE(g, nullptr);
  const auto reference = ReadAll(g, kFrames + 5);
  GFileClose(g);
  ASSERT_EQ(reference.size(), kFrames);
  std::vector<std::vector<uint8_t>> files;
  for (uint32_t at = movie.ends[4] + 4; at < movie.ends[5]; at += 4) {
    files.push_back(movie.bytes);
    std::fill(files.back().begin() + at, files.back().end(), 0);
  }
  files.push_back(VexaPictures(6).bytes);
  for (size_t c = 0; c < files.size(); ++c) {
    const std::vector<uint8_t>& bytes = files[c];
    const bool noise = c + 1 == files.size();
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    const std::string what = noise ? "noise in frame 6" : "zeros, placement " + std::to_string(c);
    // What the movie's own decode says of frame 6.
    VexaMovie* m = VexaMovieOpen(name.c_str(), kVexaOpenNoReadThread);
    ASSERT_NE(m, nullptr) << what;
    bool stopped = false;
    for (uint32_t n = 1; n <= 6; ++n) {
      ASSERT_TRUE(n == 1 || VexaMovieReadFrame(m, n)) << what << " " << n;
      VexaMovieDecodeFrame(m);
      stopped = m->planesStopped != 0;
      ASSERT_TRUE(n == 6 || !stopped) << what << " " << n;
    }
    VexaMovieClose(m);
    EXPECT_EQ(stopped, noise) << what;
    const size_t whole = stopped ? 5 : 6;
    ClearReports();
    g = Open(name);
    ASSERT_NE(g, nullptr) << what;
    const auto got = ReadAll(g, 3 * kFrames);
    EXPECT_EQ(got.size(), whole) << what;
    for (size_t i = 0; i < got.size() && i < 5; ++i) EXPECT_EQ(got[i], reference[i]) << what;
    EXPECT_EQ(g->framesRead, got.size()) << what;
    EXPECT_EQ(Warnings(), 1u) << what;
    EXPECT_TRUE(Reported("Frame " + std::to_string(whole + 1) + " of " + name +
                             " is damaged (perhaps not yet written or downloaded): the input ends "
                             "after frame " +
                             std::to_string(whole) + ".",
                         4))
        << what;
    GFileClose(g);
  }
}

// A cut RLA image gives the rows it holds as its one frame, and says it is
// damaged, alone and in a list (which goes on with its next entry, as it
// does after any damaged still).
TEST(GFileBroken, ACutRlaImageSaysItIsDamaged) {
  vexatest::TempDir dir;
  vexatest::RlaImage image;
  image.width = 24;
  image.height = 20;
  image.colour = [](uint32_t x, uint32_t y, int c) {
    return static_cast<uint8_t>(x * 7 + y * 13 + c * 50);
  };
  const std::vector<uint8_t> whole = vexatest::BuildRla(image);
  const std::string wholeName = dir.File("whole.rla"), name = dir.File("cut.rla");
  ASSERT_TRUE(vexatest::WriteFileBytes(wholeName, whole.data(), whole.size()));
  ClearReports();
  GFile* g = Open(wholeName);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(ReadAll(g, 3).size(), 1u);
  GFileClose(g);
  EXPECT_EQ(Warnings(), 0u);
  const std::string listName = dir.File("stills.lst");
  const std::string text = name + "\n" + wholeName + "\n";
  ASSERT_TRUE(vexatest::WriteFileBytes(listName, text.data(), text.size()));
  const size_t data = 740 + 4 * 20;
  for (const size_t at : {whole.size() - 1, (data + whole.size()) / 2, data + 9}) {
    ASSERT_TRUE(vexatest::WriteFileBytes(name, whole.data(), at));
    for (const bool list : {false, true}) {
      const std::string what = "cut at " + std::to_string(at) + (list ? " in a list" : "");
      ClearReports();
      g = Open(list ? listName : name);
      ASSERT_NE(g, nullptr) << what;
      EXPECT_EQ(ReadAll(g, 5).size(), list ? 2u : 1u) << what;
      EXPECT_EQ(Warnings(), 1u) << what;
      EXPECT_TRUE(Reported(name + " is damaged or ends early: only the part that could be read "
                                  "is shown.",
                           4))
          << what;
      GFileClose(g);
    }
  }
}

// At half the input rate each output frame fetches two input frames: a break
// after the first of them still gives that frame, then the input ends; at
// twice the rate the last whole frame comes twice, then the end.
TEST(GFileBroken, AnOutputRateStepsUpToTheBreak) {
  vexatest::TempDir dir;
  const std::string name = dir.File("cut.frm");
  const std::vector<uint8_t> raw = RawFile(12, 4, 2, 4000);  // 25 frames a second
  const size_t frameBytes = 4 + 8, start = 20 + 4 + 768;
  // Frames 1-4 whole, frame 5 cut.
  ASSERT_TRUE(vexatest::WriteFileBytes(name, raw.data(), start + 4 * frameBytes + 5));
  struct Case {
    uint32_t rateN, rateD;
    std::vector<uint8_t> levels;  // the first pixel of each output frame
  } cases[] = {{25, 2, {0, 32, 48}}, {50, 1, {0, 0, 16, 16, 32, 32, 48, 48}}};
  for (const Case& c : cases) {
    ClearReports();
    const std::string what = std::to_string(c.rateN) + "/" + std::to_string(c.rateD);
    GFile* g = GFileOpen(name.c_str(), 1, 0, 0, static_cast<int32_t>(c.rateN),
                         static_cast<int32_t>(c.rateD), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2,
                         nullptr, nullptr, Record);
    ASSERT_NE(g, nullptr) << what;
    std::vector<uint8_t> levels;
    while (levels.size() < 20 && GFileGet(g, 0, 0, 0, 100, 1.0f, 0) == 1)
      levels.push_back(g->outputBuffer[0]);
    EXPECT_EQ(levels, c.levels) << what;
    EXPECT_EQ(g->inputEnded, 1u) << what;
    EXPECT_EQ(g->framesRead, 4u) << what;
    EXPECT_TRUE(WarnedAbout(name, 5)) << what;
    GFileClose(g);
  }
}

}  // namespace
