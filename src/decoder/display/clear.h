// Black in the surface's pixel format, written over rows x width pixels.
#pragma once
#include <cstdint>

// Formats 0, 1, 3 and 9-12: zero bytes (width x bytesPerPixel per row);
// 13 (YUY2) 0x80008000 per pixel pair, a last odd pixel 0x8000; 14 (UYVY)
// 0x00800080, a last odd pixel 0x0080; 15 (YV12) luma 16, then the two chroma
// planes of rows / 2 rows of width / 2 bytes of 128 at half the pitch.
// Formats 2 and 4-8 are left as they are; returns false for them.
bool VexaClearPixels(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t rows, uint32_t format,
                     uint32_t bytesPerPixel);

// Bytes from the first pixel that the clear (and a copy) of the format
// touches: YV12 counts its chroma planes.
uint64_t VexaSurfaceBytes(uint32_t format, uint32_t pitch, uint32_t rows);
