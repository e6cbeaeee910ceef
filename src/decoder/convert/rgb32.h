// 24- and 32-bit RGB rows: converters (with and without the alpha plane) and
// the writers that copy, double and pack the 32-bit intermediate row.
#pragma once
#include "decoder/convert/row_copies.h"
#include "decoder/convert/rows.h"

struct VexaRgb32Rows {
  VexaRowConverter convert;       // bits 24-31 zero
  VexaRowConverter convertAlpha;  // the alpha byte at 24
  VexaRowWriter copy;             // 32-bit pixels unchanged
  VexaRowWriter copyDouble;       // every pixel twice
  VexaRowWriter pack24;           // bytes 0-2 of every pixel
  VexaRowWriter pack24Double;     // every pixel's 3 bytes twice
};

// Plain: channel tables of the converter state (no dither).
extern const VexaRgb32Rows kVexaRgb32RowsPlain;
// SSE2: the 16-bit fixed-point arithmetic of the vector converters, 8 pixels
// per step; identical output on every machine with SSE2.
extern const VexaRgb32Rows kVexaRgb32RowsSse2;

uint32_t VexaRowRgb32(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
uint32_t VexaRowRgb32Alpha(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
inline constexpr VexaRowWriter VexaRowCopy = VexaRowCopyBytes;
inline constexpr VexaRowWriter VexaRowCopyDouble = VexaRowDoublePixels<4>;
uint8_t* VexaRowPack24(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                       const uint8_t* end);
uint8_t* VexaRowPack24Double(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                             const uint8_t* end);

uint32_t VexaRowRgb32Sse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
uint32_t VexaRowRgb32AlphaSse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
inline constexpr VexaRowWriter VexaRowCopySse2 = VexaRowCopyBytesSse2;
inline constexpr VexaRowWriter VexaRowCopyDoubleSse2 = VexaRowDoublePixelsSse2<4>;
uint8_t* VexaRowPack24Sse2(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                           const uint8_t* end);
uint8_t* VexaRowPack24DoubleSse2(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                                 const uint8_t* end);
