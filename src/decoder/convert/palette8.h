// 8-bit 3-3-2 palette-index rows and the byte copy and double writers.
#pragma once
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
uint8_t* VexaRow8Copy(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                      const uint8_t* end);
uint8_t* VexaRow8Double(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                        const uint8_t* end);

uint32_t VexaRowPalette8Sse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
uint8_t* VexaRow8CopySse2(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                          const uint8_t* end);
uint8_t* VexaRow8DoubleSse2(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                            const uint8_t* end);
