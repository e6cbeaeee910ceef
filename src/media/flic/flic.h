// Flic animations (FLI and FLC): the reader's and the writer's records and
// the chunk codes both sides share. The exports are declared in qelutil.h.
#pragma once
#include <cstdint>

#include "qelutil.h"

// The reader. The caller's frame buffer holds rows x pitch bytes
// (QELFlicFrameBytes): the decoders write rows pitch bytes apart.
struct QELFlic {
  uint32_t fileSize;          // size field of the file header
  uint32_t pitch;             // width rounded up to a multiple of 4
  uint32_t rows;              // height rounded up to a multiple of 4
  uint32_t frames;            // frame count of the header
  int32_t period;             // frame period in 10-microsecond units, negative
  uint32_t width, height;     // picture size of the header
  QELFile* file;              // null when closed
  uint32_t frameCounter;      // frames decoded since the start (0 = none yet)
  uint32_t lastFrameSize;     // size of the last frame's chunk data
  uint32_t firstFrameOffset;  // file offset of frame 1
  uint8_t palette[768];       // 256 entries of red, green, blue
};

// The writer.
struct QELOFlic {
  QELFile* file;
  uint32_t width, height;
  uint32_t error;          // 1 once the file reported a write error (sticky)
  uint32_t frameCounter;   // frames written, the ring frame included
  uint8_t* previousFrame;  // width x height: the last frame written
  uint8_t* firstFrame;     // width x height: a copy of frame 1
  uint8_t* work;           // width x height: chunk encoding buffer
  uint32_t frame2Offset;   // file offset where frame 2 begins
  uint8_t previousPalette[768];
  uint8_t firstPalette[768];
  // The file is written as a temporary beside the output, put in its place
  // at the close when whole.
  char output[1024];
  char temporary[1024 + 16];
};

namespace vexa::flic {

constexpr uint16_t kMagicFli = 0xAF11;
constexpr uint16_t kMagicFlc = 0xAF12;
constexpr uint16_t kFrameType = 0xF1FA;
constexpr uint16_t kPrefixType = 0xF100;
constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kFrameHeaderBytes = 16;
constexpr uint32_t kChunkHeaderBytes = 6;
// Picture sides both sides accept.
constexpr uint32_t kMaxSide = 8192;

enum ChunkType : uint16_t {
  kColor256 = 4,
  kDeltaFlc = 7,
  kColor64 = 11,
  kDeltaFli = 12,
  kBlack = 13,
  kByteRun = 15,
  kFliCopy = 16,
};

// Bytes of the frame buffer a reader decodes into.
inline uint64_t QELFlicFrameBytes(const QELFlic* flic) {
  return static_cast<uint64_t>(flic->pitch) * flic->rows;
}

// What the frame that QELFlicGetNext reads next is: whole in the file (its
// header, a prefix chunk before it, and its data), cut short by the file's
// end, or damaged: a chunk size below its own 16-byte header, which no
// writer makes (zeros where a download has not yet arrived). The position
// stays.
enum class FlicNextFrame { kWhole, kCut, kDamaged };
FlicNextFrame QELFlicNextFrameState(QELFlic* flic);

// The decoders of one frame's sub-chunks (flic_decode.cpp). buffer holds
// rows x pitch bytes; every write stays inside the picture (width x height at
// pitch) and every read inside data. Returns true when a palette changed.
bool DecodeFrameChunks(QELFlic* flic, const uint8_t* data, uint32_t size, uint32_t chunks,
                       uint8_t* buffer);

// The encoders of the writer (flic_encode.cpp): each codes into out (at most
// capacity bytes) and returns the bytes, or 0 when the coding would not fit.
uint32_t EncodeByteRun(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t* out,
                       uint32_t capacity);
uint32_t EncodeDeltaFli(const uint8_t* previous, const uint8_t* pixels, uint32_t width,
                        uint32_t height, uint8_t* out, uint32_t capacity);
uint32_t EncodeDeltaFlc(const uint8_t* previous, const uint8_t* pixels, uint32_t width,
                        uint32_t height, uint8_t* out, uint32_t capacity);
// The COLOR_256 data from old to new palette: one packet for everything
// (first) or one per run of changed entries; out holds 2 + 256 x 5 bytes.
uint32_t EncodePalette(const uint8_t* previous, const uint8_t* palette, bool first, uint8_t* out);
constexpr uint32_t kPaletteChunkCapacity = 2 + 256 * 5;

}  // namespace vexa::flic
