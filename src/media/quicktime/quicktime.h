// The QuickTime readers: QTFile draws a movie's pictures frame by frame into a
// 32-bit picture, QTSFile pulls a movie's sound out as PCM. Exports of the
// utility library; the graphics and sound inputs read the leading fields.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/api.h"
#include "media/media_callback.h"
#include "qelutil.h"

struct QTFile {
  uint32_t width, height;  // the movie's display bounds
  uint32_t pitch;          // row step of the picture in bytes
  uint32_t bits;           // 32
  uint32_t frames;         // frame count
  uint32_t rateNumerator;  // frame rate = time scale x frames / duration
  uint32_t rateDenominator;
  uint32_t frameSize;         // movie data bytes in the span of the frame last drawn
  uint32_t reserved;          // zero
  uint32_t hasSound;          // 1 when the movie has an audible track
  uint32_t hasAlpha;          // 1 when the visual track's description has depth 32
  uint32_t colourTable[256];  // stays zero: the picture is always 32-bit
  uint8_t* pixels;            // top row first, bytes blue, green, red, alpha
  void* movie;                // the movie
  void* track;                // its first visual track
  void* offscreenWorld;       // the 32-bit world over the picture buffer
  void* savedPort;            // graphics port and device current at open
  void* savedDevice;
  uint32_t duration;     // movie duration in movie time units
  uint32_t currentTime;  // movie time of the frame shown
  uint32_t nextFrame;    // index of the next frame to fetch
  uint8_t* buffer;       // the picture buffer
};

struct QTSFile {
  uint32_t rate, bits, channels;
  uint32_t totalBytes;
  uint32_t frameRateNumerator;    // video sample count x time scale, 0 without video
  uint32_t frameRateDenominator;  // duration
  uint32_t block;                 // channels x bits / 8
  void* movie;
  uint32_t startTime;  // movie time of the next stretch to export
  void* soundTrack;
  void* exporter;
  void* soundHandle;
  uint8_t* pendingData;  // exported bytes not handed out yet
  uint32_t pendingBytes;
  uint32_t timeScale;
  uint32_t duration;
  uint32_t remainingDuration;
};

#if defined(_WIN32) && defined(__i386__)
static_assert(offsetof(QTFile, colourTable) == 44);
static_assert(offsetof(QTFile, pixels) == 1068);
static_assert(offsetof(QTFile, duration) == 1092);
static_assert(sizeof(QTFile) == 1108);
static_assert(offsetof(QTSFile, movie) == 28);
static_assert(sizeof(QTSFile) == 68);
#endif

// The exports, declared in qelutil.h:
// - QTFileOpen opens a movie for its pictures. The rate is used only for
//   movies without natural frame steps (0 gives 15/1). Null when QuickTime is
//   not available or the movie cannot be read.
// - QTFileGet draws the next frame into the picture and returns 0; after
//   QTFileGoto the next QTFileGet draws that frame (0-based), stepping from
//   the movie's start.
// - QTSFileOpen opens a movie's sound: track 0 is the first audible track, n
//   the n-th. QTSFileGet delivers up to bytes bytes of PCM and returns the
//   count delivered; QTSFileGoto restarts the sound at a time in ms.
// - QELQTShutdown leaves QuickTime; the next open starts it again.
