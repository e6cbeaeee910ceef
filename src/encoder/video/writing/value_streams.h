// The plane encoder's value streams (bundle writers): each bundle's values
// staged in chunks that close at the end of the first block row bringing
// them to 512 values or more, the statistics that steer its code table, its
// codes, and the writing pass's place in it.
#pragma once
#include <cstdint>

#include "decoder/video/frame.h"
#include "encoder/video/writing/bit_writer.h"
#include "encoder/video/writing/code_table.h"

inline constexpr uint32_t kVexaChunkThreshold = 512;

struct VexaValueStream {
  uint8_t* values;      // staged values (signed ones as their bytes)
  int16_t* dc;          // IntraDC, InterDC: the staged values
  uint32_t count;       // values staged
  uint32_t* chunkEnds;  // chunk i holds values [chunkEnds[i - 1], chunkEnds[i])
  uint32_t chunks;
  uint32_t chunkStart;  // first value of the open chunk
  uint32_t* rowEnds;    // values staged up to the end of each block row
  uint32_t countWidth;
  // Statistics: counts per value; BlockTypes and SubBlockTypes keep the
  // previous value and the pending repeat count across rows.
  uint32_t counts[16];
  uint32_t pending;
  uint8_t previous;
  VexaValueCodes codes;
  // Writing pass.
  uint32_t written;  // chunks written
  uint32_t writtenEnd;
  uint32_t ended;  // a count of 0 was written
  uint32_t totalValues, totalBits;
};

// The sixteen context tables and the low-nibble table of Colors.
struct VexaColorCoding {
  uint32_t contextCounts[16][16];
  uint32_t lowCounts[16];
  uint32_t previousHigh;  // statistics' context
  VexaValueCodes context[16];
  VexaValueCodes low;
  uint32_t current;  // writing pass's context
};

inline void VexaStageValue(VexaValueStream& s, uint32_t v) {
  s.values[s.count++] = static_cast<uint8_t>(v);
}

inline void VexaStageDc(VexaValueStream& s, int32_t v) {
  s.dc[s.count++] = static_cast<int16_t>(v);
}

// Turns a pending repeat count into counts of repeat symbols and literals.
inline void VexaFlushRepeatCount(VexaValueStream& s) {
  uint32_t p = s.pending;
  while (p > 0) {
    if (p > 32) {
      ++s.counts[15];
      p -= 32;
    } else if (p >= 13) {
      ++s.counts[14];
      p -= 12;
    } else if (p >= 9) {
      ++s.counts[13];
      p -= 8;
    } else if (p >= 5) {
      ++s.counts[12];
      p -= 4;
    } else {
      s.counts[s.previous] += p;
      p = 0;
    }
  }
  s.pending = 0;
}

inline void VexaStageBlockType(VexaValueStream& s, uint32_t v) {
  VexaStageValue(s, v);
  if (v == s.previous) {
    ++s.pending;
    return;
  }
  VexaFlushRepeatCount(s);
  ++s.counts[v];
  s.previous = static_cast<uint8_t>(v);
}

inline void VexaStageColor(VexaValueStream& s, VexaColorCoding& c, uint32_t v) {
  VexaStageValue(s, v);
  ++c.contextCounts[c.previousHigh][v >> 4];
  ++c.lowCounts[v & 15];
  c.previousHigh = v >> 4;
}

inline void VexaStageOffset(VexaValueStream& s, int32_t v) {
  VexaStageValue(s, static_cast<uint32_t>(v) & 255);
  ++s.counts[v < 0 ? -v : v];
}

inline void VexaStagePattern(VexaValueStream& s, uint32_t v) {
  VexaStageValue(s, v);
  ++s.counts[v & 15];
  ++s.counts[v >> 4];
}

inline void VexaStageRun(VexaValueStream& s, uint32_t v) {
  VexaStageValue(s, v);
  ++s.counts[v];
}

// At a row end: closes the open chunk when it holds 512 values or more.
inline void VexaCloseChunk(VexaValueStream& s) {
  if (s.count - s.chunkStart >= kVexaChunkThreshold) {
    s.chunkEnds[s.chunks++] = s.count;
    s.chunkStart = s.count;
  }
}

// At the plane end: the open chunk (perhaps empty) becomes the last.
inline void VexaFinishBundle(VexaValueStream& s) {
  s.chunkEnds[s.chunks++] = s.count;
  s.chunkStart = s.count;
}

// Chunk writers: the values [from, to) of a stream after its count field.
void VexaWriteTypeChunk(const VexaValueStream& s, uint32_t from, uint32_t to, VexaBitWriter& w);
void VexaWriteColorChunk(const VexaValueStream& s, VexaColorCoding& c, uint32_t from, uint32_t to,
                         VexaBitWriter& w);
void VexaWritePatternChunk(const VexaValueStream& s, uint32_t from, uint32_t to, VexaBitWriter& w);
void VexaWriteOffsetChunk(const VexaValueStream& s, uint32_t from, uint32_t to, VexaBitWriter& w);
void VexaWriteDcChunk(const VexaValueStream& s, bool isSigned, uint32_t from, uint32_t to,
                      VexaBitWriter& w);
void VexaWriteRunChunk(const VexaValueStream& s, uint32_t from, uint32_t to, VexaBitWriter& w);
