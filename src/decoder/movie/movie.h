// The decoder library's movie: one record per open Vexa file, made by
// VexaMovieOpen and freed by VexaMovieClose.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/api.h"
#include "decoder/container/file_input.h"
#include "decoder/container/service_threads.h"
#include "decoder/convert/changed_rects.h"
#include "decoder/video/frame.h"

struct VexaSoundOutput;  // one sound track's output (the sound output interface)

// VexaOpenFlags.
enum : uint32_t {
  kVexaOpenNoVideo = 0x400,
  kVexaOpenOneShotRate = 0x1000,
  kVexaOpenPreload = 0x2000,
  kVexaOpenOneShotTracks = 0x4000,
  kVexaOpenOldLayout = 0x8000,       // set by the open from the magic
  kVexaOpenSwappedChroma = 0x10000,  // likewise
  kVexaOpenGray = 0x20000,
  kVexaOpenNeverSkip = 0x80000,
  kVexaOpenAlpha = 0x100000,
  kVexaOpenNoInitialFill = 0x200000,
  kVexaOpenOneShotSpeed = 0x400000,
  kVexaOpenHandle = 0x800000,
  kVexaOpenOneShotBuffer = 0x1000000,
  kVexaOpenOneShotInput = 0x2000000,
  kVexaOpenMemory = 0x4000000,
  kVexaOpenNoReadThread = 0x8000000,
  kVexaOpenScaleMask = 0x70000000,  // VexaScaleMode; 0 = the file's, 7 = none
  kVexaOpenScaleShift = 28,
};

constexpr int kVexaTimingRings = 7;
constexpr uint32_t kVexaMaxSoundTracks = 32;  // length of the one-shot track list
constexpr uint32_t kVexaErrorTextBytes = 256;

// Fields in the order of the movie's record. The player and the utility
// library read the first fields directly. Fields written by the service
// threads are marked; everything else belongs to the caller's thread.
struct VexaMovie {
  uint32_t width, height;  // displayed size (the scale mode may double it)
  uint32_t frameCount;
  int32_t currentFrame;  // 1-based; -1 until the open reads frame 1
  uint32_t lastFrame;
  uint32_t rateNumerator, rateDenominator;  // playback rate
  uint32_t stopFlag;                        // the file input reported a read error
  uint32_t flags;                           // open flags merged with the file's
  uint32_t headerFlags;
  uint32_t sizeField;
  uint32_t reserved;
  VexaChangedRect changedRects[kVexaMaxChangedRects];
  int32_t rectCount;
  VexaFramePlanes* framePlanes;  // null with kVexaOpenNoVideo
  uint8_t* changedBlockMap;      // block count + 16 bytes
  uint32_t mapPitch;             // (file width + 15) / 16
  uint32_t blockCount;           // map pitch x ((displayed height + 15) / 16)
  uint32_t largestFrame, indexLength, trackCount;
  uint32_t peakBytes, peakFrame;
  uint32_t paused;
  const uint8_t* frameData;    // the current frame's bytes
  const uint8_t* memoryData;   // frame 1's bytes when the movie is in memory, else null
  const uint32_t* frameIndex;  // VexaFrameIndex words (little-endian in the file)
  VexaFileInput fileInput;
  uint8_t* ring;
  uint32_t readBufferSize;
  uint32_t decodedWidth, decodedHeight;
  uint32_t* selectedTracks;  // indices into the track tables
  const uint32_t* trackMaxDecoded;
  const uint32_t* trackFlags;
  const uint32_t* trackIds;
  uint32_t framesDecoded;
  uint32_t firstDecodeTime, decodeStartTime, endOfDecodeMark;
  uint32_t clockStartTime, clockStartFrame, twoFrameTimes;
  uint32_t slowestStart, slowestMs, slowestFrame, secondSlowestMs, secondSlowestFrame;
  uint32_t soundOn;
  uint32_t videoOn;
  uint32_t memoryUsed;
  uint32_t videoMs, audioMs, blitMs;
  uint32_t openMs;
  uint32_t fileRateNumerator, fileRateDenominator;
  uint32_t framesPerSecond;  // length of the timing rings: the file rate rounded, 1 to 10000
  uint32_t ringIndex;
  uint32_t* timingRings[kVexaTimingRings];
  uint32_t lastCopyFlags;
  uint32_t lastDecodedFrame;
  uint32_t restartCheckTime, restartRequest;
  uint32_t planeResult;
  uint32_t quarterBlockCount;
  uint32_t selectedCount;  // open sound outputs
  uint32_t resyncs;
  VexaSoundOutput* soundOutputs;
  uint32_t keepChangedMap;
  uint32_t skipState, resyncRequest, skippedBlits, lateCount, pauseElapsed;
  uint32_t bundleSizes[kVexaBundleCount];
  uint32_t readJobLastTick, soundJobLastTick;
  VexaServiceJob soundJob;  // with its own mutex once sound outputs play
  uint32_t allKeyFrames;
  uint32_t currentFrameSize;
  void* planesBlock;  // VexaFramePlanes and the plane buffers, one allocation
  // Beyond the record's fields, for the library's own use:
  uint8_t* bundleBuffers[kVexaBundleCount];
  uint8_t* frameBuffer;  // largest frame + 1024 bytes (not in memory)
  uint32_t frameBufferBytes;
  uint32_t frameBufferCut;    // 1: the file holds less than the largest frame after frame 1's
                              // offset, and the buffer only that + 1024 bytes
  uint8_t* grownFrameBuffer;  // a frame buffer made anew for a file that grew, or null
  uint32_t damagedFrame;      // 1-based: the first frame whose size words cannot be (0: none)
  uint64_t memoryBytes;       // bytes readable from memoryData
  uint32_t fromImage;         // 1: memoryData is the caller's image
  uint32_t fromMemoryAlloc;   // 1: memoryData is our preload buffer
  // 1 when the last decoded frame had a plane that stopped as malformed (no
  // valid frame does): the movie plays on, showing the previous picture from
  // there; the media inputs and the host tool take the frame as damage.
  uint32_t planesStopped;
};

#if defined(_WIN32) && defined(__i386__)
// The layout callers read directly.
static_assert(offsetof(VexaMovie, width) == 0 && offsetof(VexaMovie, height) == 4);
static_assert(offsetof(VexaMovie, frameCount) == 8 && offsetof(VexaMovie, currentFrame) == 12);
static_assert(offsetof(VexaMovie, rateNumerator) == 20 &&
              offsetof(VexaMovie, rateDenominator) == 24);
static_assert(offsetof(VexaMovie, flags) == 32 && offsetof(VexaMovie, changedRects) == 48);
static_assert(offsetof(VexaMovie, rectCount) == 176);
#endif

// Opens a movie from a file name, a native file handle (kVexaOpenHandle) or a
// memory image (kVexaOpenMemory). Null on failure; VexaGetErrorText says why.
VEXA_EXTERN_C VexaMovie* VEXA_WINAPI VexaMovieOpen(const void* source, uint32_t flags);
// The memory-image open with the image's length: no read leaves the image.
VexaMovie* VexaMovieOpenImage(const void* image, uint64_t imageBytes, uint32_t flags);
VEXA_EXTERN_C void VEXA_WINAPI VexaMovieClose(VexaMovie* movie);
// Makes frame n current (1-based, 0 means 1). False when the frame could not
// be had whole (a read error, or a frame the index places outside the movie's
// memory or larger than the frame buffer): the current frame then has 0 bytes.
bool VexaMovieReadFrame(VexaMovie* movie, uint32_t n);

VEXA_EXTERN_C void VEXA_WINAPI VexaSetErrorText(const char* text);
VEXA_EXTERN_C const char* VEXA_WINAPI VexaGetErrorText();

// One-shot settings, each taken by the next open whose flag asks for it.
VEXA_EXTERN_C void VEXA_WINAPI VexaSetNextFrameRate(uint32_t numerator, uint32_t denominator);
VEXA_EXTERN_C void VEXA_WINAPI VexaSetNextSoundTracks(uint32_t count, const uint32_t* ids);
VEXA_EXTERN_C void VEXA_WINAPI VexaSetNextReadSpeed(uint32_t bytesPerSecond);
VEXA_EXTERN_C void VEXA_WINAPI VexaSetNextReadBuffer(uint32_t bytes);
VEXA_EXTERN_C void VEXA_WINAPI VexaSetNextFileInput(VexaFileInputConstructor constructor);
