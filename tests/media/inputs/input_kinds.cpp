#include "input_kinds.h"

#include <cstdio>
#include <string>

#include "avi_clip.h"
#include "container_builder.h"
#include "gfile_test_support.h"
#include "kavrin/kavin.h"
#include "kavrin_writer.h"
#include "media/flic/flic.h"
#include "pe_writer.h"
#include "plane_assembler.h"
#include "sound_files.h"
#include "sound_movie.h"
#include "temp_dir.h"

namespace inputtest {
namespace {

// The movie the sound input's tests use: one 16-bit mono track, id 3, of our
// own sound encoder, 12 frames at 10 a second.
std::vector<uint8_t> VexaMovie() {
  vexatest::SoundMovie m = vexatest::MakeSoundMovie(12, 10, 1, {{3, 22050, 1, true, true, 440}});
  // Whole planes in place of the sound fixture's empty Y plane, which the
  // plane decoder stops on (damage to the graphics input).
  vexatest::ContainerBuilder& b = m.builder;
  const vexatest::PlaneSpec y = vexatest::MakePlane(b.width, b.height),
                            c = vexatest::MakePlane(b.width / 2, b.height / 2);
  const std::vector<uint8_t> planes = vexatest::AssembleFrame({nullptr, &y, &c, &c, false});
  for (auto& f : b.frames) {
    f.bytes.resize(f.bytes.size() - 4);
    f.bytes.insert(f.bytes.end(), planes.begin(), planes.end());
  }
  return b.Build();
}

// The header and tables of a 16384 x 16384 movie, and no frame.
std::vector<uint8_t> VexaHeaderAlone() {
  std::vector<uint8_t> b = VexaMovie();
  vexatest::PutWord(b, 20, 16384);
  vexatest::PutWord(b, 24, 16384);
  b.resize(vexatest::GetWord(b, 56));
  return b;
}

// The movie after a program's image, found through its string table.
constexpr uint32_t kProgramMovieOffset = 4096;
std::vector<uint8_t> VexaInProgram() {
  vexatest::PeStrings strings;
  strings.strings[16] = "/L :" + std::to_string(kProgramMovieOffset) + "~~~~";
  std::vector<uint8_t> exe = vexatest::BuildPe(strings);
  if (exe.size() > kProgramMovieOffset) return {};
  exe.resize(kProgramMovieOffset, 0);
  const std::vector<uint8_t> movie = VexaMovie();
  exe.insert(exe.end(), movie.begin(), movie.end());
  return exe;
}

// Eight frames of 16 x 16 with a raw 16-bit mono track.
std::vector<uint8_t> KavrinMovie() {
  vexatest::KavrinWriter w;
  w.trackWords[0] = kKavinTrackSound | kKavinTrack16Bit | 22050;
  std::vector<uint8_t> rgb6(768);
  for (int i = 0; i < 768; ++i) rgb6[i] = static_cast<uint8_t>(i / 12);
  for (uint32_t f = 0; f < 8; ++f) {
    vexatest::KavrinFrame k;
    k.picture.resize(16 * 16);
    for (size_t p = 0; p < k.picture.size(); ++p)
      k.picture[p] = static_cast<uint8_t>(f * 9 + p % 5);
    if (f == 0) k.paletteRecord = vexatest::NewColourRecord(rgb6);
    k.chunks[0] = vexatest::RawChunk(soundtest::Samples16(soundtest::Signal(882, f + 1)));
    w.frames.push_back(k);
  }
  return w.Build();
}

std::vector<uint8_t> FileBytes(const std::string& name) {
  std::vector<uint8_t> b;
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    uint8_t buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
  }
  return b;
}

std::vector<uint8_t> FlicMovie() {
  vexatest::TempDir dir;
  const std::string name = dir.File("m.flc");
  QELOFlic* w = QELOFlicCreate(name.c_str(), 10, 6, 40);
  if (!w) return {};
  uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i / 3);
  std::vector<uint8_t> pixels(60);
  for (uint32_t f = 0; f < 5; ++f) {
    for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<uint8_t>(f * 7 + p);
    QELOFlicPutNext(w, pixels.data(), palette);
  }
  QELOFlicClose(w);
  return FileBytes(name);
}

// 8-bit pictures with palette changes and 16-bit stereo sound, written by
// our own RIFF writer.
std::vector<uint8_t> AviMovie() {
  vexatest::TempDir dir;
  const std::string name = dir.File("m.avi");
  const vexa::avi::AviBackend* was = vexa::avi::AviCurrentBackend();
  vexa::avi::AviSelectBackend(vexa::avi::AviRiffBackend());
  const std::string failed = vexatest::WriteAviClip(name, vexatest::MakeAviClip(6, 4, 8, 5, 8000));
  vexa::avi::AviSelectBackend(was);
  return failed.empty() ? FileBytes(name) : std::vector<uint8_t>{};
}

std::vector<uint8_t> WaveFile() {
  return soundtest::PcmWave(22050, 16, 2, soundtest::Samples16(soundtest::Signal(4000)));
}

std::vector<uint8_t> RawFrames() {
  return gfiletest::RawFile(4, 8, 4, 4000);
}

}  // namespace

const Kind kKinds[kKindCount] = {
    {"Vexa", ".vxa", VexaMovie, 0, 3, true},
    {"Vexa header alone", ".vxa", VexaHeaderAlone, 0, 3, false},
    {"Vexa in a program", ".exe", VexaInProgram, kProgramMovieOffset, 3, true},
    {"Kavrin", ".kvn", KavrinMovie, 0, 0, true},
    {"Flic", ".flc", FlicMovie, 0, 0, false},
    {"AVI", ".avi", AviMovie, 0, 0, true},
    {"WAV", ".wav", WaveFile, 0, 0, true},
    {"raw frames", ".frm", RawFrames, 0, 0, false},
};

}  // namespace inputtest
