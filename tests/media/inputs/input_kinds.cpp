/*
 * Builds, in memory, one small well-formed file of each input kind, plus a few hand-made variants,
 * for the hostile-input table and the fuzz seeds. Most kinds come from the project's own writers.
 * Flic and AVI are written to a temporary file and read back as bytes, while the RLE AVI is
 * assembled chunk by chunk from the little-endian RIFF helpers here. The Vexa variants all start
 * from VexaMovie and patch words in its bytes, so they share its layout. A maker whose writer
 * fails returns an empty vector.
 */
#include "input_kinds.h"

#include <cstdio>
#include <string>

#include "avi_clip.h"
#include "container_builder.h"
#include "decoder/container/vexa_file_format.h"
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
  // The sound fixture ends each frame in a 4-byte word for its empty Y plane. That word is dropped
  // and replaced by the assembled whole planes, so everything before it stays and the frame gains
  // a decodable picture. Frames shorter than 4 bytes are left as they are.
  for (auto& f : b.frames) {
    if (f.bytes.size() < 4) continue;  // every frame ends in its empty Y plane's word
    f.bytes.resize(f.bytes.size() - 4);
    f.bytes.insert(f.bytes.end(), planes.begin(), planes.end());
  }
  return b.Build();
}

// The header and tables of a 16384 x 16384 movie, and no frame.
std::vector<uint8_t> VexaHeaderAlone() {
  std::vector<uint8_t> b = VexaMovie();
  // Words 20 and 24 get the 16384 side. The resize then cuts the file at the offset held in the
  // word at 56, dropping everything from there on.
  vexatest::PutWord(b, 20, 16384);
  vexatest::PutWord(b, 24, 16384);
  b.resize(vexatest::GetWord(b, 56));
  return b;
}

// The movie after a program's image, found through its string table.
constexpr uint32_t kProgramMovieOffset = 4096;
std::vector<uint8_t> VexaInProgram() {
  vexatest::PeStrings strings;
  // The string-table entry names the offset the movie is placed at. BuildPe's image must fit below
  // kProgramMovieOffset; otherwise the maker returns an empty vector rather than write over the
  // image.
  strings.strings[16] = "/L :" + std::to_string(kProgramMovieOffset) + "~~~~";
  std::vector<uint8_t> exe = vexatest::BuildPe(strings);
  if (exe.size() > kProgramMovieOffset) return {};
  // Zero padding brings the image to exactly 4096 bytes, so the movie begins at the offset that
  // both the string and the table row's base give.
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
  // The colour values i / 12 stay within 0..63 (767 / 12 = 63). Only frame 0 carries this palette
  // record.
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
    // Reads in 4096-byte blocks until fread gives 0. A file that cannot be opened gives an empty
    // vector.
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
  // The current backend is saved and restored after the write, so the RIFF backend chosen here
  // does not stay selected for later code. WriteAviClip's empty answer means success.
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

void Append32(std::vector<uint8_t>& b, uint32_t v) {
  // Little-endian order: 0x12345678 is appended as the bytes 78 56 34 12.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AppendTag(std::vector<uint8_t>& b, const char* tag) {
  b.insert(b.end(), tag, tag + 4);
}
void AppendChunk(std::vector<uint8_t>& b, const char* tag, const std::vector<uint8_t>& body) {
  AppendTag(b, tag);
  Append32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  // RIFF chunks are padded to an even length with one zero byte, which the size field does not
  // count.
  if (body.size() & 1) b.push_back(0);
}
// Only the list's type tag is prepended; callers wrap the result with AppendChunk and "LIST".
std::vector<uint8_t> List(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> l;
  AppendTag(l, type);
  l.insert(l.end(), body.begin(), body.end());
  return l;
}

std::vector<uint8_t> Rle8AviWith(const std::vector<uint8_t>& second) {
  // Moves of nothing lead the key frame: a decompressor that reads a cut
  // frame on into the bytes its buffer held before finds codes that go on.
  std::vector<uint8_t> first;
  // These are 256 four-byte codes 0 2 0 0, each an RLE8 move of 0 right and 0 down, so 1024 bytes
  // that change nothing.
  for (int i = 0; i < 256; ++i) first.insert(first.end(), {0, 2, 0, 0});
  // Row r is one run of kRleWidth (16) pixels of colour 10 + r, then the 0 0 end-of-line code; row
  // 0 is colour 10 and row 7 is colour 17.
  for (uint32_t r = 0; r < kRleHeight; ++r)
    first.insert(first.end(),
                 {static_cast<uint8_t>(kRleWidth), static_cast<uint8_t>(10 + r), 0, 0});
  // The code 0 1 ends the bitmap, which makes the key frame 1024 + 8 * 4 + 2 = 1058 bytes.
  first.insert(first.end(), {0, 1});
  const std::vector<uint8_t>* frames[2] = {&first, &second};
  std::vector<uint8_t> avih;
  for (uint32_t v : {100000u, 0u, 0u, 0x10u, 2u, 0u, 1u, 0u, kRleWidth, kRleHeight, 0u, 0u, 0u, 0u})
    Append32(avih, v);
  std::vector<uint8_t> strh;
  AppendTag(strh, "vids");
  AppendTag(strh, "mrle");
  for (uint32_t v : {0u, 0u, 0u, 1u, 10u, 0u, 2u, 0u, 0xFFFFFFFFu, 0u}) Append32(strh, v);
  Append32(strh, 0);
  // 16 | 8 << 16 = 0x00080010, with the width in the low half and the height in the high half.
  Append32(strh, kRleWidth | kRleHeight << 16);
  std::vector<uint8_t> strf;
  for (uint32_t v : {40u, kRleWidth, kRleHeight, 1u | 8u << 16, 1u, 0u, 0u, 0u, 256u, 0u})
    Append32(strf, v);
  for (uint32_t i = 0; i < 256; ++i) Append32(strf, i | (255 - i) << 8 | (i / 2) << 16);
  std::vector<uint8_t> strl, hdrl;
  AppendChunk(strl, "strh", strh);
  AppendChunk(strl, "strf", strf);
  AppendChunk(hdrl, "avih", avih);
  AppendChunk(hdrl, "LIST", List("strl", strl));
  std::vector<uint8_t> movi, idx1;
  for (uint32_t f = 0; f < 2; ++f) {
    AppendTag(idx1, "00dc");
    // The 0x10 flag marks frame 0 alone as a key frame in the index.
    Append32(idx1, f == 0 ? 0x10 : 0);
    // Index offsets count from the "movi" type tag, which List puts 4 bytes before the first
    // chunk.
    Append32(idx1, static_cast<uint32_t>(movi.size() + 4));
    Append32(idx1, static_cast<uint32_t>(frames[f]->size()));
    AppendChunk(movi, "00dc", *frames[f]);
  }
  std::vector<uint8_t> riff;
  AppendTag(riff, "AVI ");
  AppendChunk(riff, "LIST", List("hdrl", hdrl));
  AppendChunk(riff, "LIST", List("movi", movi));
  AppendChunk(riff, "idx1", idx1);
  std::vector<uint8_t> file;
  AppendChunk(file, "RIFF", riff);
  return file;
}

}  // namespace

// Rows are looked up by KindId, so their order must match the enum's.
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

// {4, 4, 0, 2} is a run of 4 pixels of colour 4, followed by a move code whose two offset bytes
// are missing.
std::vector<uint8_t> Rle8Avi(bool cutMove) {
  // Frame 2 paints 4 pixels, then its move is cut off by the frame's end; or
  // it moves 4 right and 4 up and paints 4 pixels of colour 99.
  return cutMove ? Rle8AviWith({4, 4, 0, 2}) : Rle8AviWith({0, 2, 4, 4, 4, 99, 0, 1});
}

std::vector<uint8_t> WaveWithChunk(const char* tag, uint32_t size) {
  std::vector<uint8_t> wave = WaveFile();
  std::vector<uint8_t> chunk;
  AppendTag(chunk, tag);
  Append32(chunk, size);
  Append32(chunk, 0);
  // Offset 12 lies just past the RIFF header and the WAVE tag, so the new chunk comes before every
  // other chunk. Its body is 4 zero bytes, whatever size it claims.
  wave.insert(wave.begin() + 12, chunk.begin(), chunk.end());
  // The RIFF size is rewritten as the file size less 8, so only the inserted chunk's claimed size
  // disagrees with the bytes.
  vexatest::PutWord(wave, 4, static_cast<uint32_t>(wave.size() - 8));
  return wave;
}

std::vector<uint8_t> VexaSized(uint32_t side, uint32_t flags) {
  std::vector<uint8_t> b = VexaMovie();
  vexatest::PutWord(b, 20, side);
  vexatest::PutWord(b, 24, side);
  // The flags are OR-ed into the existing word at 36, keeping the bits the movie already sets.
  vexatest::PutWord(b, 36, vexatest::GetWord(b, 36) | flags);
  return b;
}
std::vector<uint8_t> VexaEmptyFrames(uint32_t side) {
  vexatest::ContainerBuilder b;
  b.width = b.height = side;
  // Each frame's bytes are one 4-byte word and nothing more.
  for (int f = 0; f < 2; ++f) b.frames.push_back({true, {4, 0, 0, 0}});
  return b.Build();
}

}  // namespace inputtest
