// 8-bit 3-3-2 palette-index rows and the byte copy and double writers.
#pragma once
#include "decoder/convert/row_copies.h"
#include "decoder/convert/rows.h"

struct VexaPalette8Rows {
  VexaRowConverter convert;
  VexaRowWriter copy;
  VexaRowWriter copyDouble;
};

// Plain: byte tables per channel, dither per channel.
extern const VexaPalette8Rows kVexaPalette8RowsPlain;
// SSE2: the vector arithmetic.
extern const VexaPalette8Rows kVexaPalette8RowsSse2;

uint32_t VexaRowPalette8(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
inline constexpr VexaRowWriter VexaRow8Copy = VexaRowCopyBytes;
inline constexpr VexaRowWriter VexaRow8Double = VexaRowDoublePixels<1>;

uint32_t VexaRowPalette8Sse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
inline constexpr VexaRowWriter VexaRow8CopySse2 = VexaRowCopyBytesSse2;
inline constexpr VexaRowWriter VexaRow8DoubleSse2 = VexaRowDoublePixelsSse2<1>;
