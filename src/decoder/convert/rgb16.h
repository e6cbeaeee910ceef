// 16-bit RGB rows (formats 7-12): converters with and without the alpha plane
// and the 16-bit copy and double writers.
#pragma once
#include "decoder/convert/row_copies.h"
#include "decoder/convert/rows.h"

struct VexaRgb16Rows {
  VexaRowConverter convert;
  VexaRowConverter convertAlpha;  // formats 7 and 8 with an alpha plane
  VexaRowWriter copy;
  VexaRowWriter copyDouble;
};

// Plain: one dither value per pixel, every channel reduced by the largest
// reduction m and placed at the top of its field.
extern const VexaRgb16Rows kVexaRgb16RowsPlain;
// SSE2: the vector arithmetic, each field at its full width.
extern const VexaRgb16Rows kVexaRgb16RowsSse2;

uint32_t VexaRow16(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
uint32_t VexaRow16Alpha(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
inline constexpr VexaRowWriter VexaRow16Copy = VexaRowCopyBytes;
inline constexpr VexaRowWriter VexaRow16Double = VexaRowDoublePixels<2>;

uint32_t VexaRow16Sse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
uint32_t VexaRow16AlphaSse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
inline constexpr VexaRowWriter VexaRow16CopySse2 = VexaRowCopyBytesSse2;
inline constexpr VexaRowWriter VexaRow16DoubleSse2 = VexaRowDoublePixelsSse2<2>;
