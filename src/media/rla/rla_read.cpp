// Decoding an RLA image: the run-length byte-channels of every scanline, the
// colour and matte bytes, and the depth, coordinate and normal panels.
#include <cmath>
#include <cstring>

#include "common/memory.h"
#include "media/rla/rla.h"

namespace vexa::rla {

uint8_t RlaFloatToByte(float x, float a, float b) {
  if (std::isnan(x)) return 0;
  if (a < b ? x <= a : x >= a) return 0;
  if (a < b ? x >= b : x <= b) return 255;
  const double v =
      std::floor((static_cast<double>(x) - a) * 255.0 / (static_cast<double>(b) - a) + 0.5);
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace vexa::rla

namespace {

using namespace vexa::rla;

// One scanline's byte-channels, read one after the other, bounded by the data.
struct Scanline {
  const uint8_t* data;
  uint32_t size;
  uint32_t at;
  bool ok;

  // Decodes the next byte-channel into width bytes at out, stride bytes
  // apart (out null: decode and drop). Runs stop at the row end. A channel
  // that reaches past the data (a file cut short) clears ok, after what the
  // data holds of it.
  void Channel(uint8_t* out, uint32_t stride, uint32_t width) {
    if (!ok || size - at < 2) {
      ok = false;
      return;
    }
    const uint32_t count = static_cast<uint32_t>(data[at]) << 8 | data[at + 1];
    at += 2;
    if (count > size - at) ok = false;
    const uint32_t end = count <= size - at ? at + count : size;
    uint32_t p = at, x = 0;
    while (p < end && x < width) {
      const int32_t c = static_cast<int8_t>(data[p++]);
      if (c >= 0) {
        if (p >= end) break;
        const uint8_t v = data[p++];
        for (int32_t i = 0; i <= c && x < width; ++i, ++x)
          if (out) out[x * stride] = v;
      } else {
        for (int32_t i = 0; i < -c && p < end && x < width; ++i, ++x, ++p)
          if (out) out[x * stride] = data[p];
      }
    }
    at = end;
  }

  // Four byte-channels, most significant first, into 32-bit values.
  void Words(uint32_t* words, uint8_t* bytes, uint32_t width) {
    std::memset(words, 0, width * 4);
    for (int k = 0; k < 4; ++k) {
      std::memset(bytes, 0, width);
      Channel(bytes, 1, width);
      for (uint32_t x = 0; x < width; ++x)
        words[x] |= static_cast<uint32_t>(bytes[x]) << (24 - 8 * k);
    }
  }
};

float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

bool RlaReadImage(RlaReader* r, void* buffer, int32_t pitch) {
  if (!r || !buffer || r->width == 0) return true;
  const uint32_t w = r->width;
  uint8_t* data = nullptr;
  uint32_t* words = nullptr;
  uint8_t* bytes = nullptr;
  if (r->dataSize) VexaGroupAllocAdd(&data, r->dataSize);
  VexaGroupAllocAdd(&words, w * 4);
  VexaGroupAllocAdd(&bytes, w);
  void* block = VexaGroupAllocCommit(0);
  if (!block) return true;
  QELFileSetPos(r->file, r->dataStart);
  const uint32_t got = r->dataSize ? QELFileGet(r->file, data, r->dataSize) : 0;
  const uint32_t panels = 1 + RlaExtraPanels(r->auxBits);
  bool whole = true;
  auto* row = static_cast<uint8_t*>(buffer);
  for (uint32_t y = 0; y < r->height; ++y, row += pitch) {
    std::memset(row, 0, static_cast<size_t>(r->rowWidth) * 4);
    const uint32_t offset = r->offsets[y];
    if (offset == kNoScanline || offset >= got) {
      whole = false;
      continue;
    }
    Scanline s{data, got, offset, true};
    for (int c = 0; c < 3; ++c) s.Channel(row + c, 4, w);
    if (r->mattePresent) s.Channel(row + 3, 4, w);
    auto panel = [&](uint32_t p) {
      return p < panels ? row + static_cast<size_t>(p) * w * 4 : nullptr;
    };
    for (uint32_t letter = 0; letter < 14 && s.ok; ++letter) {
      const uint32_t bit = 1u << letter;
      if (!(r->auxBits & bit)) continue;
      if (bit == kZ) {
        s.Words(words, bytes, w);
        uint8_t* out = panel(1);
        for (uint32_t x = 0; x < w; ++x)
          out[x * 4 + 3] = RlaFloatToByte(AsFloat(words[x]), 0.0f, -1000.0f);
      } else if (bit == kU) {
        const uint32_t second = (r->auxBits & kZ) ? 2 : 1;
        for (uint32_t coordinate = 0; coordinate < 2; ++coordinate) {
          s.Words(words, bytes, w);
          // The first coordinate goes to the panel after the second's.
          uint8_t* out = panel(coordinate == 0 ? second + 1 : second);
          for (uint32_t x = 0; x < w; ++x)
            out[x * 4 + 3] = RlaFloatToByte(AsFloat(words[x]), 0.0f, 1.0f);
        }
      } else if (bit == kN) {
        s.Words(words, bytes, w);
        for (uint32_t p = 0; p < 3; ++p) {
          uint8_t* out = panel(1 + p);
          const uint32_t shift = p == 0 ? 22 : p == 1 ? 12 : 2;
          for (uint32_t x = 0; x < w; ++x) {
            const uint8_t v = static_cast<uint8_t>(words[x] >> shift);
            out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = v;
          }
        }
      } else {
        for (uint32_t k = 0; k < kLetterChannels[letter]; ++k) s.Channel(nullptr, 0, w);
      }
    }
    if (!s.ok) whole = false;
  }
  utilfree(block);
  return whole;
}
