// The compressor: one Vexa file made from a host's pictures and sound tracks.
// The record, the per-track writer state and the pieces that the exports
// (make.cpp, close.cpp), the rate control (rate_control.cpp) and the container
// writer (container_writer.cpp, audio_writer.cpp) share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/container/vexa_file_format.h"
#include "encoder/sound_encoder.h"
#include "encoder/video/compress_frame.h"
#include "utility/qel_file.h"
#include "vexamake.h"

constexpr uint32_t kVexaMakeNameBytes = 256;  // 255 characters and the terminator
constexpr uint32_t kVexaMakeMaxLookAhead = 64;
constexpr uint32_t kVexaMakeFileBuffer = 0x20000;
constexpr uint32_t kVexaMakeCheckpointBytes = 200000;
constexpr uint32_t kVexaMakeCheckpointMs = 60000;
constexpr uint32_t kVexaMakeCheckpointWaitMs = 250;
constexpr uint32_t kVexaMakePictureParts = 64;  // parts of a picture weighed side by side

// One sound track's writer state (the descriptor's fields, the encoder and the
// running totals). Byte totals are 64-bit: long movies pass 4 G sound bytes.
struct VexaMakeTrack {
  uint32_t id;
  uint32_t rate;
  uint32_t bits;      // 16, or 8 for anything else
  uint32_t channels;  // 2, or 1 for anything else
  uint64_t inputTotal;  // reader bytes so far (halved for 8-bit tracks); starts at 45
  uint64_t codedTotal;  // coded sound bytes so far; starts at 10
  uint32_t flags;       // VexaTrackFlags
  uint32_t largestDecoded;
  uint32_t lead;            // 0.75 s of sound in bytes
  uint32_t bytesPerSecond;  // rate x channels x 2
  uint64_t remaining;       // bytes still to deliver
  uint64_t delivered;       // decoded bytes put into packets
  uint32_t level;           // compression modulo 100
  VexaAudioEncoder* encoder;
  uint32_t silence;  // leading silence still to give (the re-muxer's; 0 here)
  void* userData;
  void* outerUserData;  // the re-muxer's interposed caller data (null here)
  VexaAudioReadCallback reader;
  VexaAudioReadCallback outerReader;
};

// One place of the look-ahead queue.
struct VexaQueueSlot {
  uint32_t target;      // host's byte target
  uint32_t ceiling;     // host's byte ceiling
  uint32_t key;         // 1: key frame
  uint32_t complexity;  // VexaFrameComplexity, fixed when the frame is queued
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
  uint32_t* frameIndex;     // total frames + 1 words (written under the writers' lock)
  uint32_t* squaredErrors;  // total frames + 1 words
  QELFile* output;
  uint32_t trackCount;
  VexaMakeTrack* tracks;
  uint32_t keyInterval;
  int64_t keyCountdown;
  uint32_t lookAhead;  // L, 2..64
  uint32_t queued;
  VexaQueueSlot slots[kVexaMakeMaxLookAhead];
  uint8_t* previous[4];  // source planes of the last frame compressed
  VexaFrameCoder coder;  // references, toggles, output buffers, rate models
  int32_t budgetCarry;   // VexaBudgetCarry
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
static_assert(offsetof(VexaCompressor, framesWritten) == 8 && offsetof(VexaCompressor, fileSize) == 12);
static_assert(offsetof(VexaCompressor, progressFrame) == 16);
static_assert(sizeof(VexaTrackDescriptor) == 28, "seven 32-bit words");
#endif
static_assert(offsetof(VexaCompressor, progressFrame) == offsetof(VexaCompressorStatus, progressFrame));

// ---- library settings (settings.cpp)
// The worker count of the trial pools (1..32); the processor count is asked
// for on the first call.
uint32_t VexaMakeWorkers();

// ---- the file layer (file_layer.cpp): what the compressor does with files,
// replaceable by tests.
struct VexaMakeFileLayer {
  QELFile* (*create)(const char* name);  // shared for reading while written
  uint32_t (*erase)(const char* name);   // 0 done, 1 no such file, 2 other error
  uint32_t (*rename)(const char* newName, const char* existingName);  // 0 done
  uint64_t sizeLimit;  // a frame whose end would pass this is not written
};
const VexaMakeFileLayer& VexaMakeFiles();
// Null restores the system's layer.
void VexaMakeSetFileLayer(const VexaMakeFileLayer* layer);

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
// The complexity of a queued picture (key: 1.5 x the planes' entropy; else
// the changed-pixel entropy against the picture before).
uint32_t VexaFrameComplexity(const VexaCompressor* c, uint8_t* const planes[4],
                             uint8_t* const before[4], bool key);
// A picture put into a queue slot: split into its planes and weighed, on the
// compressor's trial threads (bands of rows, then parts of each plane's
// samples); the same planes and complexity as VexaMakeSplitPlanes and
// VexaFrameComplexity.
void VexaMakeQueuePicture(VexaCompressor* c, VexaQueueSlot* slot, uint8_t* const before[4],
                          const uint8_t* pixels);

// ---- the writers' lock (writer_lock.cpp)
void VexaMakeWritersLock(VexaCompressor* c);
void VexaMakeWritersUnlock(VexaCompressor* c);
// Takes the checkpoint side within waitMs; false when it could not.
bool VexaMakeCheckpointLock(VexaCompressor* c, uint32_t waitMs);
void VexaMakeCheckpointUnlock(VexaCompressor* c);

// ---- the container (container_writer.cpp); the pieces take what they write,
// so the sound-track re-muxer can use them for its own output.
// The 44-byte header.
void VexaMakePutHeader(QELFile* out, const VexaFileHeader& header);
// The three track tables: largest decoded, flags, ids, each in track order.
void VexaMakePutTrackTables(QELFile* out, const VexaMakeTrack* tracks, uint32_t count);
void VexaMakePutWords(QELFile* out, const uint32_t* words, uint32_t count);
// Replaces the word at offset pos of the file (in the write buffer when it is
// still there) and leaves the position where it was.
void VexaMakePatchWord(QELFile* out, uint64_t pos, uint32_t value);
// The temporary name: name + ".tmp"; false when it does not fit.
bool VexaMakeTempName(const char* name, char* temp);
// Puts the finished temporary file in place of the output name; false (the
// reason reported through progress, kind 2) when it keeps its temporary name.
bool VexaMakeReplaceOutput(const char* outputName, const char* tempName,
                           VexaProgressCallback progress, void* record);

void VexaMakeWriteHeader(VexaCompressor* c);
// Rewrites the fixed area in place and flushes the output hard; 0 when the
// lock could not be had within 250 ms. final: the close's checkpoint.
uint32_t VexaMakeCheckpoint(VexaCompressor* c, bool final);

// ---- sound (audio_writer.cpp)
// Fills the track; false when its encoder could not be made.
bool VexaMakeOpenTrack(const VexaTrackDescriptor* d, VexaMakeTrack* t, uint32_t frames,
                       uint32_t numerator, uint32_t denominator);
uint32_t VexaMakeWriteAudio(VexaMakeTrack* t, QELFile* out, uint32_t frame, uint32_t numerator,
                            uint32_t denominator, void* context);
// Most bytes the packet of the frame can take (for the size limit).
uint64_t VexaMakeAudioPacketBound(const VexaMakeTrack* t, uint32_t frame, uint32_t numerator,
                                  uint32_t denominator);

// ---- the rate control (rate_control.cpp)
void VexaMakeCompressGroup(VexaCompressor* c, bool last);
// Reports kind 2 through the progress callback (when there is one).
void VexaMakeReportError(const VexaCompressor* c, void* record, const char* text);

// Texts.
extern const char kVexaMakeTextTempFile[];
extern const char kVexaMakeTextOutOfMemory[];
extern const char kVexaMakeTextRename[];
extern const char kVexaMakeTextOverwrite[];  // two %s: output name, temporary name
extern const char kVexaMakeTextWriteFailed[];
extern const char kVexaMakeTextSizeLimit[];
