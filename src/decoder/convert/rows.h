// What every row converter and row writer shares: the per-copy row context,
// the function types, the channel layout, the colour tables and the converter
// state that the selector fills.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct VexaConverterState;

// The row context of one copy. A converter reads through the luma, chroma and
// alpha pointers and writes through dest (and, for YV12, destV and destU),
// advancing each by what it consumed or wrote.
struct VexaRowContext {
  uint8_t* dest;           // destination of the current call, or the intermediate row
  const uint8_t* luma;     // the alpha plane when the alpha is shown as the picture
  const uint8_t* chroma1;  // V: first chroma (second when swapped)
  const uint8_t* chroma2;  // U
  const uint8_t* alpha;    // uses the luma pitch
  uint8_t* destV;          // YV12: V and U destinations of the current call
  uint8_t* destU;
  ptrdiff_t rowStep;        // destination row step s (negative for a bottom-up buffer)
  ptrdiff_t chromaRowStep;  // YV12: the second pass of a doubled row writes chroma here
  uint32_t sourceRow;       // current source row, absolute: chooses YV12 chroma rows
  int32_t dither[3][4];     // red, green, blue groups, words w0..w3
  const VexaConverterState* state;
};

// A row converter: (context, pixel count, source x) -> pixels left for a
// further call.
using VexaRowConverter = uint32_t (*)(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
// A row writer: (context, destination, intermediate start, intermediate end)
// -> the destination position after the written bytes.
using VexaRowWriter = uint8_t* (*)(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                                   const uint8_t* end);

// Where each channel's field starts and how many low bits of the 8-bit value
// are dropped (the vector converters work on 12-bit values and drop 12 minus
// the field width).
struct VexaChannelLayout {
  uint8_t redPosition, greenPosition, bluePosition;
  uint8_t alphaPosition, alphaReduction;
  uint8_t redReduction, greenReduction, blueReduction;
};

// Channel tables cover indexes kVexaTableLow .. kVexaTableLow + kVexaTableSize - 1.
// Every index a converter forms (-261 .. 557) lies inside, and the values are
// constant beyond 0 and 255, so this equals clamping the index to -256..511.
constexpr int kVexaTableLow = -320;
constexpr int kVexaTableSize = 960;

// The value tables, built once: luma L[Y] and signed chroma T[C].
extern const std::array<uint8_t, 256> kVexaLumaTable;
extern const std::array<int8_t, 256> kVexaChromaTable;

// Vector converter bias words (12-bit values with 4 fraction bits, offset).
constexpr int32_t kVexaBiasRed = 0x61D0, kVexaBiasGreen = 0x78A7, kVexaBiasBlue = 0x5E8D;

// The process-wide converter state: what the selector installed for the
// current copy. Copies must not run concurrently (no lock).
struct VexaConverterState {
  VexaRowConverter converter;  // active row converter (null: nothing converts)
  VexaRowWriter writer;        // active row writer
  VexaRowWriter doublingWriter;
  VexaRowConverter plainConverter;  // what the selector installed
  VexaRowWriter wrappedWriter;      // wrapped by VexaWriteTwice
  uint32_t bytesPerPixel;           // of one output pixel
  uint32_t intermediateShift;       // 2: 32-bit intermediate pixels, 1: 16-bit, 0: bytes
  bool intermediate;                // the converter writes into an intermediate row
  uint32_t destBytesPerPixel;       // twice the output size when the width is doubled
  VexaChannelLayout layout;
  bool layoutSet;
  int32_t dither[3][4];
  // Derived from the layout.
  uint32_t largestReduction;  // m
  uint32_t redShift, greenShift, blueShift, alphaShift, alphaMask, rgbMask;
  // Channel tables: per channel the clamped, reduced and shifted value. The
  // palette format uses the byte tables, every other format the word tables.
  bool paletteTables;
  bool tablesBuilt;
  VexaChannelLayout tablesLayout;  // the layout the channel tables were built for
  uint32_t channel[3][kVexaTableSize];
  uint8_t channel8[3][kVexaTableSize];
};

// Sets the channel layout; true when anything changed (the derived values are
// recomputed then). Rgb and Packed store the same values.
bool VexaSetRgbLayout(VexaConverterState& st, const VexaChannelLayout& layout);
bool VexaSetPackedLayout(VexaConverterState& st, const VexaChannelLayout& layout);
// Builds the channel tables for the current layout unless they were built for
// it already (the value tables are constant).
void VexaBuildClampTables(VexaConverterState& st);

// The generic writers of the scale modes: the wrapped writer (or the doubling
// writer) at the destination and again one row step further.
uint8_t* VexaWriteTwice(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                        const uint8_t* end);
uint8_t* VexaWriteDoubledTwice(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                               const uint8_t* end);
// Converts the run, then converts it again one row step further (the YV12
// chroma destinations lie ctx->chromaRowStep further on the second pass).
uint32_t VexaConvertTwice(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);

// Advances the dither words by one row: (w0, w1) swap with (w2, w3).
inline void VexaAdvanceDither(int32_t dither[3][4]) {
  for (int g = 0; g < 3; ++g) {
    int32_t a = dither[g][0], b = dither[g][1];
    dither[g][0] = dither[g][2];
    dither[g][1] = dither[g][3];
    dither[g][2] = a;
    dither[g][3] = b;
  }
}
