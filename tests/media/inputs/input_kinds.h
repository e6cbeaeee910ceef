// A small valid file of each input kind, made by our own writers: the bases
// of the hostile-input table and the seeds of the input fuzz targets.
#pragma once
#include <cstdint>
#include <vector>

namespace inputtest {

struct Kind {
  const char* name;
  const char* extension;
  std::vector<uint8_t> (*make)();
  uint32_t base;  // where the kind's own bytes start in the file
  int32_t track;  // the sound input's track argument
  bool hasSound;  // the sound input delivers sound from it
};

enum KindId { kVexa, kVexaHeader, kVexaProgram, kKavrin, kFlic, kAvi, kWave, kRaw, kKindCount };
extern const Kind kKinds[kKindCount];

// Whole hostile files no single field makes (rows of the hostile-input
// table and seeds of the input fuzz targets), and the valid files beside them.
// A consistent 16 x 8 AVI of run-length coded 8-bit frames: a key frame whose
// row r is colour 10 + r, then a frame coded against it, whole or with a
// move cut off by its end.
constexpr uint32_t kRleWidth = 16, kRleHeight = 8;
std::vector<uint8_t> Rle8Avi(bool cutMove);
// The WAV kind with a chunk of 4 bytes before its "fmt " claiming the size given.
std::vector<uint8_t> WaveWithChunk(const char* tag, uint32_t size);
// The Vexa kind at another picture size (side x side), its header flags
// added to.
std::vector<uint8_t> VexaSized(uint32_t side, uint32_t flags);
// A side x side movie of two frames with no track, whose frames hold only
// the Y plane's size word (an empty plane).
std::vector<uint8_t> VexaEmptyFrames(uint32_t side);

}  // namespace inputtest
