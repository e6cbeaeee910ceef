/*
 * Builds the graphics-input test fixtures. Little-endian byte writers feed one shared 54-byte BMP
 * header, used by both the 24-bit and 8-bit BMP writers and alongside the raw frame-file builder.
 * Record appends each host report to a single static list and returns the answer last set by
 * ClearReports, so a test calls ClearReports before each case to reset both. Open fills
 * GFileOpen's other arguments with fixed values. Out32 then reads one pixel from the output buffer
 * of the opened file.
 */
#include "gfile_test_support.h"

#include <cstring>

#include "temp_dir.h"

namespace gfiletest {
namespace {
// Returned by every Record call and changed only by ClearReports.
int32_t g_answer = 0;
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
std::vector<uint8_t> BmpHeader(uint32_t w, uint32_t h, uint32_t bits, uint32_t paletteBytes,
                               uint32_t pitch) {
  std::vector<uint8_t> b = {'B', 'M'};
  // Total size is 54 header bytes (14 file plus 40 info), then palette and pixels; a 4x4 24-bit
  // image has pitch 12, so 54 + 48 = 102.
  Put32(b, 54 + paletteBytes + pitch * h);
  Put32(b, 0);
  Put32(b, 54 + paletteBytes);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, 0);
  Put32(b, pitch * h);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, bits == 8 ? 256 : 0);
  Put32(b, 0);
  return b;
}
}  // namespace

std::vector<Report>& Reports() {
  static std::vector<Report> reports;
  return reports;
}
void ClearReports(int32_t answer) {
  Reports().clear();
  g_answer = answer;
}
int32_t VEXA_WINAPI Record(const char* text, uint32_t kind) {
  Reports().push_back({text ? text : "", kind});
  return g_answer;
}
bool Reported(const std::string& text, uint32_t kind) {
  for (auto& r : Reports())
    if (r.text == text && r.kind == kind) return true;
  return false;
}

std::vector<uint8_t> RawFile(uint32_t frames, uint32_t w, uint32_t h, int32_t period) {
  std::vector<uint8_t> b = {'F', 'R', 'M', 'Z'};
  Put32(b, frames);
  Put32(b, w);
  Put32(b, h);
  Put32(b, static_cast<uint32_t>(period));
  Put32(b, 0);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) b.push_back(static_cast<uint8_t>(i));
  for (uint32_t f = 0; f < frames; ++f) {
    Put32(b, 1);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) b.push_back(static_cast<uint8_t>(f * 16 + x + y * w));
  }
  return b;
}

bool WriteBmp24(const std::string& name, uint32_t w, uint32_t h,
                uint32_t (*colour)(uint32_t, uint32_t)) {
  // Rows round up to a multiple of 4 bytes: w = 5 gives 15, which becomes 16.
  const uint32_t pitch = (w * 3 + 3) & ~3u;
  std::vector<uint8_t> b = BmpHeader(w, h, 24, 0, pitch);
  // Pixels start at offset 54, which is 2 mod 4, so the padding loop stops each row at that
  // residue rather than at 0.
  for (uint32_t row = 0; row < h; ++row) {
    // BMP rows are stored bottom-up, so the first row written is y = h - 1.
    const uint32_t y = h - 1 - row;
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c >> 16));
    }
    while (b.size() % 4 != 54 % 4) b.push_back(0);
  }
  return vexatest::WriteFileBytes(name, b.data(), b.size());
}

bool WriteBmp8(const std::string& name, uint32_t w, uint32_t h) {
  const uint32_t pitch = (w + 3) & ~3u;
  std::vector<uint8_t> b = BmpHeader(w, h, 8, 1024, pitch);
  for (uint32_t i = 0; i < 256; ++i) {
    b.push_back(static_cast<uint8_t>(i / 2));
    b.push_back(static_cast<uint8_t>(255 - i));
    b.push_back(static_cast<uint8_t>(i));
    b.push_back(0);
  }
  for (uint32_t row = 0; row < h; ++row) {
    const uint32_t y = h - 1 - row;
    for (uint32_t x = 0; x < pitch; ++x) b.push_back(x < w ? static_cast<uint8_t>(x + y) : 0);
  }
  return vexatest::WriteFileBytes(name, b.data(), b.size());
}

GFile* Open(const std::string& name, uint32_t flags, int32_t sw, int32_t sh, int32_t ow,
            int32_t oh) {
  // Passing Record as the callback puts every report of the open and later reads into Reports().
  return GFileOpen(name.c_str(), flags, 0, 0, 0, 0, sw, sh, 0, 0, ow, oh, 0, 0, 0, 0, 256, 0, 2, 2,
                   nullptr, nullptr, Record);
}

uint32_t Out32(const GFile* g, uint32_t x, uint32_t y) {
  uint32_t p;
  // Each row is outputPitch bytes with 4 bytes per pixel; memcpy avoids an unaligned 32-bit read.
  std::memcpy(&p, g->outputBuffer + static_cast<size_t>(y) * g->outputPitch + 4 * x, 4);
  return p;
}

}  // namespace gfiletest
