// Packed 4:2:2 rows (YUY2, UYVY): byte copies, no colour arithmetic.
#pragma once
#include "decoder/convert/row_copies.h"
#include "decoder/convert/rows.h"

// Holds one 4:2:2 set per machine: a converter for each byte order, one shared copy writer, and a
// doubling writer for each order. SelectYuv422 picks the members by format, and
// VexaInstallScaleWriters installs the doubling writer.
struct VexaYuv422Rows {
  VexaRowConverter yuy2;
  VexaRowConverter uyvy;
  VexaRowWriter copy;
  VexaRowWriter yuy2Double;
  VexaRowWriter uyvyDouble;
};

extern const VexaYuv422Rows kVexaYuv422RowsPlain;
extern const VexaYuv422Rows kVexaYuv422RowsSse2;

uint32_t VexaRowYuy2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
uint32_t VexaRowUyvy(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
// An alias of the shared byte-copy writer.
inline constexpr VexaRowWriter VexaRow422Copy = VexaRowCopyBytes;
uint8_t* VexaRowYuy2Double(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                           const uint8_t* end);
uint8_t* VexaRowUyvyDouble(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                           const uint8_t* end);

// The SSE2 rows keep the plain signatures so that kVexaYuv422RowsSse2 can hold them.
uint32_t VexaRowYuy2Sse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
uint32_t VexaRowUyvySse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
inline constexpr VexaRowWriter VexaRow422CopySse2 = VexaRowCopyBytesSse2;
uint8_t* VexaRowYuy2DoubleSse2(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                               const uint8_t* end);
uint8_t* VexaRowUyvyDoubleSse2(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                               const uint8_t* end);
