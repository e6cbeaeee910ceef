// The compressor: one Vexa file made from a host's pictures and sound tracks.
// The record and the pieces that the exports (make.cpp, close.cpp), the rate
// control (rate_control.cpp) and the container writer (container_writer.cpp)
// share; what the file writer offers without a compressor is file_writer.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/container/vexa_file_format.h"
#include "encoder/make/file_writer.h"
#include "encoder/sound/sound_encoder.h"
#include "encoder/video/compress_frame.h"
#include "utility/qel_file/qel_file.h"
#include "vexamake.h"

constexpr uint32_t kVexaMakeMaxLookAhead = 64;
constexpr uint32_t kVexaMakeFileBuffer = 0x20000;
constexpr uint32_t kVexaMakeCheckpointBytes = 200000;
constexpr uint32_t kVexaMakeCheckpointMs = 60000;
constexpr uint32_t kVexaMakeCheckpointWaitMs = 250;
constexpr uint32_t kVexaMakePictureParts = 64;  // parts of a picture weighed side by side

// One place of the look-ahead queue.
struct VexaQueueSlot {
  uint32_t target;      // host's byte target
  uint32_t ceiling;     // host's byte ceiling
  uint32_t key;         // 1: key frame
  uint32_t complexity;  // VexaMakeQueuePicture's, fixed when the frame is queued
  uint8_t* planes[4];   // Y, Cr, Cb, alpha source planes (padded)
};

struct VexaCompressor {
  // Read by the host directly (VexaCompressorStatus).
  uint32_t failure;
  uint32_t totalFrames;
  uint32_t framesWritten;  // changed under the writers' lock
  uint32_t fileSize;
  uint32_t progressFrame;
  // The rest is the library's.
  char outputName[kVexaMakeNameBytes];
  char tempName[kVexaMakeNameBytes];
  uint32_t width, height;
  int32_t pitch;
  uint32_t rateNumerator, rateDenominator;
  uint32_t headerFlags;  // scale value << 28 | gray | alpha
  uint32_t scale;        // video options modulo 100
  uint32_t gray, alpha;
  uint32_t paddedWidth, paddedHeight;  // Y and alpha planes
  uint32_t chromaWidth, chromaHeight;  // Cr and Cb planes
  uint32_t* frameIndex;                // total frames + 1 words (written under the writers' lock)
  uint32_t* squaredErrors;             // total frames + 1 words
  QELFile* output;
  uint32_t trackCount;
  VexaMakeTrack* tracks;
  uint32_t keyInterval;
  int64_t keyCountdown;
  uint32_t lookAhead;  // L, 2..64
  uint32_t queued;
  VexaQueueSlot slots[kVexaMakeMaxLookAhead];
  uint8_t* previous[4];   // source planes of the last frame compressed
  VexaFrameCoder coder;   // references, toggles, output buffers, rate models
  int32_t budgetCarry;    // VexaBudgetCarry
  uint32_t largestFrame;  // changed under the writers' lock
  uint32_t cancel;
  VexaProgressCallback progress;
  uint64_t nextCheckpointSize;
  uint32_t nextCheckpointTime;
  // The lock bytes: changed by atomic increments and decrements only.
  uint8_t writers;
  uint8_t checkpoints;
  uint8_t waitingWriters;  // writers waiting for a checkpoint to end
  // Flushes from another thread: how many are inside VexaMakeFlush, and
  // whether the close has begun (no flush may start then).
  uint8_t closing;
  uint32_t flushers;
  uint32_t audioContextIsRecord;  // reserved for the re-muxer (0)
  uint32_t* pictureCounts;        // scratch of the picture weighing: 257 words per part
};

#if defined(_WIN32) && defined(__i386__)
static_assert(offsetof(VexaCompressor, failure) == 0 && offsetof(VexaCompressor, totalFrames) == 4);
static_assert(offsetof(VexaCompressor, framesWritten) == 8 &&
              offsetof(VexaCompressor, fileSize) == 12);
static_assert(offsetof(VexaCompressor, progressFrame) == 16);
static_assert(sizeof(VexaTrackDescriptor) == 28, "seven 32-bit words");
#endif
static_assert(offsetof(VexaCompressor, progressFrame) ==
              offsetof(VexaCompressorStatus, progressFrame));

// Bytes of a plane's output buffer (output_bytes.cpp): 11/10 of the plane,
// or what the plane encoder can write for it when that is more.
uint32_t VexaMakeOutputBytes(uint32_t width, uint32_t height);

// ---- pictures (split_planes.cpp, complexity.cpp)
void VexaMakeSplitPlanes(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                         uint32_t paddedWidth, uint32_t paddedHeight, uint32_t chromaWidth,
                         uint32_t chromaHeight, uint8_t* y, uint8_t* cr, uint8_t* cb,
                         uint8_t* alpha);
// The same in pieces, for bands of rows side by side: the rows firstRow ..
// endRow - 1 (firstRow even; the chroma row of a pair with them), then the
// padding rows below the picture.
void VexaMakeSplitRows(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                       uint32_t paddedWidth, uint32_t chromaWidth, uint8_t* y, uint8_t* cr,
                       uint8_t* cb, uint8_t* alpha, uint32_t firstRow, uint32_t endRow);
void VexaMakePadPlanes(uint32_t height, uint32_t paddedWidth, uint32_t paddedHeight,
                       uint32_t chromaWidth, uint32_t chromaHeight, uint8_t* y, uint8_t* cr,
                       uint8_t* cb, uint8_t* alpha);
// A picture put into a queue slot: split into its planes and weighed, on the
// compressor's trial threads (bands of rows, then parts of each plane's
// samples); the planes of VexaMakeSplitPlanes, and the complexity (key: 1.5 x
// the planes' entropy, VexaPlaneEntropy; else VexaChangedPixelEntropy against
// the picture before). Takes the compressor's pictureCounts.
void VexaMakeQueuePicture(VexaCompressor* c, VexaQueueSlot* slot, uint8_t* const before[4],
                          const uint8_t* pixels);
// The same in its parts, for a picture weighed beside a frame's pass: the
// three stages (split, padding, counts) set up, and the complexity from the
// counts once they have run.
inline constexpr uint32_t kVexaWeighingStages = 3;
struct VexaPictureWeighing {
  VexaCompressor* c;
  VexaQueueSlot* slot;
  uint8_t* const* before;
  const uint8_t* pixels;
  uint32_t bytes[4];      // samples of each plane weighed (0: not coded)
  uint32_t partBytes[4];  // samples of one part
  uint32_t firstPart[5];  // parts of plane k numbered after those of the planes before
  VexaPoolStage stages[kVexaWeighingStages];
};
void VexaMakeStartWeighing(VexaCompressor* c, VexaQueueSlot* slot, uint8_t* const before[4],
                           const uint8_t* pixels, VexaPictureWeighing* weighing);
void VexaMakeFinishWeighing(const VexaPictureWeighing* weighing);

// ---- the writers' lock (writer_lock.cpp)
void VexaMakeWritersLock(VexaCompressor* c);
void VexaMakeWritersUnlock(VexaCompressor* c);
// Takes the checkpoint side within waitMs; false when it could not.
bool VexaMakeCheckpointLock(VexaCompressor* c, uint32_t waitMs);
void VexaMakeCheckpointUnlock(VexaCompressor* c);

// ---- the compressor's fixed area (container_writer.cpp)
void VexaMakeWriteHeader(VexaCompressor* c);
// Rewrites the fixed area in place and flushes the output hard; 0 when the
// lock could not be had within 250 ms. final: the close's checkpoint.
uint32_t VexaMakeCheckpoint(VexaCompressor* c, bool final);

// ---- the rate control (rate_control.cpp)
// weighing, when given, is the newest queued picture's, not yet run: it runs
// in the pass of the first frame compressed.
void VexaMakeCompressGroup(VexaCompressor* c, bool last,
                           const VexaPictureWeighing* weighing = nullptr);
// Reports kind 2 through the progress callback (when there is one).
void VexaMakeReportError(const VexaCompressor* c, void* record, const char* text);
