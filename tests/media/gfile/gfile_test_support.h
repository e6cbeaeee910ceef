// Fixtures of the graphics-input tests: files of every kind we write, and a
// callback that records the reports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/gfile/gfile.h"

namespace gfiletest {

struct Report {
  std::string text;
  uint32_t kind;
};
// The reports of the calls since Clear(); answers with `answer`.
std::vector<Report>& Reports();
void ClearReports(int32_t answer = 0);
int32_t VEXA_WINAPI Record(const char* text, uint32_t kind);
bool Reported(const std::string& text, uint32_t kind);

// A raw frame file: frames of width x height, frame i's pixel (x, y) = i x 16
// + x + y x width (mod 256), a grey palette first.
std::vector<uint8_t> RawFile(uint32_t frames, uint32_t width, uint32_t height, int32_t period);
// A 24-bit BMP whose top-down pixel (x, y) is colour(x, y) (0xRRGGBB).
bool WriteBmp24(const std::string& name, uint32_t width, uint32_t height,
                uint32_t (*colour)(uint32_t x, uint32_t y));
// An 8-bit BMP with a palette of entry i = (i, 255 - i, i / 2) and pixel index (x + y) mod 256.
bool WriteBmp8(const std::string& name, uint32_t width, uint32_t height);

// GFileOpen with defaults except name, flags, scale and output size.
GFile* Open(const std::string& name, uint32_t flags = 0, int32_t scaleW = 0, int32_t scaleH = 0,
            int32_t outW = 0, int32_t outH = 0);

// The top-down 32-bit output pixel (x, y).
uint32_t Out32(const GFile* g, uint32_t x, uint32_t y);

}  // namespace gfiletest
