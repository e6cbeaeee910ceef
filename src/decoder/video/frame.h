// The picture buffers of a movie and the frame driver that paints them: the
// meeting point of the movie (which owns the buffers) and the video decoder.
#pragma once
#include <cstdint>

// One plane of a picture buffer.
struct VexaPlane {
  uint32_t present;  // Y, first chroma, second chroma: 1; alpha: 1 when decoded
  uint8_t* samples;  // null in an absent buffer
  uint32_t pitch;    // Y and alpha: Y width; chroma: chroma width rounded up to 16
};

enum VexaPlaneSlot {
  kVexaPlaneY = 0,
  kVexaPlaneChroma1 = 1,
  kVexaPlaneChroma2 = 2,
  kVexaPlaneAlpha = 3
};

struct VexaPictureBuffer {
  VexaPlane planes[4];  // indexed by VexaPlaneSlot
};

// The movie's picture buffers, built at open.
struct VexaFramePlanes {
  uint32_t bufferCount;   // 1 when all frames are key frames, else 2
  uint32_t yWidth;        // decoded width rounded up to a multiple of 8
  uint32_t yHeight;       // decoded height rounded up to a multiple of 8
  uint32_t chromaWidth;   // (decoded width + 1) / 2 rounded up to a multiple of 8
  uint32_t chromaHeight;  // likewise from the height
  uint32_t current;       // 0 or 1
  VexaPictureBuffer buffers[2];
};

// The nine bundles, in stream order.
enum VexaBundleKind {
  kVexaBundleBlockTypes,
  kVexaBundleSubBlockTypes,
  kVexaBundleColors,
  kVexaBundlePatterns,
  kVexaBundleXOffsets,
  kVexaBundleYOffsets,
  kVexaBundleIntraDC,
  kVexaBundleInterDC,
  kVexaBundleRuns,
  kVexaBundleCount
};

// Bytes of each bundle buffer for a movie whose displayed width, rounded up to
// a multiple of 16, is w16. Never below any plane's bundle capacity.
inline void VexaBundleBufferSizes(uint32_t w16, uint32_t sizes[kVexaBundleCount]) {
  const uint32_t b = w16 / 8;
  sizes[kVexaBundleBlockTypes] = (b + 515) & ~3u;
  sizes[kVexaBundleSubBlockTypes] = (w16 / 16 + 515) & ~3u;
  sizes[kVexaBundleColors] = 64 * b + 576;
  sizes[kVexaBundlePatterns] = w16 + 520;
  sizes[kVexaBundleXOffsets] = (b + 515) & ~3u;
  sizes[kVexaBundleYOffsets] = (b + 515) & ~3u;
  sizes[kVexaBundleIntraDC] = (2 * b + 1027) & ~3u;
  sizes[kVexaBundleInterDC] = (2 * b + 1027) & ~3u;
  sizes[kVexaBundleRuns] = 48 * b + 576;
}

// Paints the planes of one frame (alpha, Y, the two chroma planes) from the
// plane data between dataStart (the first word after the sound packets) and
// dataEnd (the end of the frame), marks the changed 16x16 areas in map, and
// returns the frame's unchanged count. movieFlags are the movie's flags (grey
// 0x20000, alpha 0x100000, old layout 0x8000, swapped chroma 0x10000);
// headerFlags those of the file header. *stopped (when given) is set when a
// plane the frame codes stopped as malformed (its first out-of-range value,
// or its reader at its limit): no valid frame does that.
uint32_t VexaDecodeVideoFrame(VexaFramePlanes* planes, uint8_t* map, uint32_t mapPitch,
                              const uint8_t* dataStart, const uint8_t* dataEnd,
                              uint8_t* const bundleBuffers[kVexaBundleCount], uint32_t movieFlags,
                              uint32_t headerFlags, bool* stopped = nullptr);
