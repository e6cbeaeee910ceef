// The bundles of a plane: code-table descriptions of the plane header and the
// chunk readers that decode, at the start of a block row, the next chunk of
// every bundle whose values are used up.
#pragma once
#include <cstdint>

#include "decoder/video/bit_reader.h"
#include "decoder/video/frame.h"

// A code table bound to a bundle: symbol s stands for value order[s].
struct VexaCodeTable {
  uint8_t order[16];
  uint32_t longest;
  const uint8_t* lookup;
};

struct VexaBundle {
  uint8_t* buffer;        // decoded values: bytes, or int16_t for IntraDC and InterDC
  uint32_t position;      // index of the next value to use
  uint32_t end;           // index past the values of the current chunk
  uint32_t dead;          // set after a failure: never used up again, never refilled
  uint32_t countWidth;    // bits of the count field
  uint32_t capacity;      // largest count in this plane
  uint32_t bitsPerValue;  // 4, 4, 8, 8, 5, 5, 11, 11, 4 in bundle order
  uint32_t isSigned;      // XOffsets, YOffsets, InterDC
  VexaCodeTable table;
};

// The sixteen Colors context tables and the current context (the high nibble
// of the last Colors value decoded).
struct VexaColorTables {
  VexaCodeTable context[16];
  uint32_t current;
};

inline bool VexaBundleUsedUp(const VexaBundle& b) {
  return !b.dead && b.position == b.end;
}
inline uint32_t VexaBundleLeft(const VexaBundle& b) {
  return b.position < b.end ? b.end - b.position : 0;
}
// The next byte value; a bundle with no value left yields 0 and stays put.
inline uint8_t VexaBundleTake(VexaBundle& b) {
  return b.position < b.end ? b.buffer[b.position++] : 0;
}
inline int8_t VexaBundleTakeSigned(VexaBundle& b) {
  return static_cast<int8_t>(VexaBundleTake(b));
}
inline int16_t VexaBundleTakeDc(VexaBundle& b) {
  return b.position < b.end ? reinterpret_cast<const int16_t*>(b.buffer)[b.position++] : 0;
}

// Sets a bundle up for a plane of the given width: used up, its buffer given.
void VexaBundleInit(VexaBundle& b, VexaBundleKind kind, uint8_t* buffer, uint32_t planeWidth);

// Merges two runs of n values by the decision bits (bit 0 first; 1 takes the
// next value of the second run) and returns the number of decisions made.
uint32_t VexaMergeRuns(const uint8_t* first, const uint8_t* second, uint32_t n, uint32_t decisions,
                       uint8_t* out);
// Reads one code-table description. False when it needed a word at or beyond the limit.
bool VexaReadCodeTable(VexaBitReader& r, VexaCodeTable& table);
// The sixteen context descriptions, then the low-nibble one into the Colors bundle.
bool VexaReadColorTables(VexaBitReader& r, VexaBundle& colors, VexaColorTables& tables);

enum VexaChunkResult {
  kVexaChunkNone,       // the bundle was not used up (or is dead): nothing read
  kVexaChunkRead,       // a chunk was decoded
  kVexaChunkEnded,      // count 0: the bundle has no further values in the plane
  kVexaChunkTruncated,  // a read needed a word at or beyond the limit: the bundle is dead
  kVexaChunkInvalid,    // a count above the capacity: the bundle is dead
};

VexaChunkResult VexaReadTypeChunk(VexaBundle& b, VexaBitReader& r);
VexaChunkResult VexaReadColorChunk(VexaBundle& b, VexaBitReader& r, VexaColorTables& tables);
VexaChunkResult VexaReadColorChunkOld(VexaBundle& b, VexaBitReader& r, VexaColorTables& tables);
VexaChunkResult VexaReadPatternChunk(VexaBundle& b, VexaBitReader& r);
VexaChunkResult VexaReadOffsetChunk(VexaBundle& b, VexaBitReader& r);
VexaChunkResult VexaReadDcChunk(VexaBundle& b, VexaBitReader& r);
VexaChunkResult VexaReadRunChunk(VexaBundle& b, VexaBitReader& r);
