// The Flic chunk decoders. Reads stay inside the frame's data (a copy that
// would pass its end is skipped) and writes inside the picture: width x
// height bytes at the reader's pitch.
#include <algorithm>
#include <cstring>

#include "media/flic/flic.h"

namespace vexa::flic {
namespace {

// A bounded reader over one chunk's data.
struct Data {
  const uint8_t* p;
  uint32_t n;
  uint32_t at = 0;
  // Reads never move `at` past n, so `n - at` cannot wrap; a read that would pass the end sets
  // `at` to n and returns 0, which makes End() true and stops the callers' loops.
  bool Has(uint32_t k) const { return k <= n - at; }
  uint32_t U8() { return Has(1) ? p[at++] : (at = n, 0); }
  uint32_t U16() {
    if (!Has(2)) {
      at = n;
      return 0;
    }
    const uint32_t v = p[at] | p[at + 1] << 8;
    at += 2;
    return v;
  }
  bool End() const { return at >= n; }
};

// A view of the caller's frame buffer at the reader's pitch; Put and Fill drop a write that starts
// outside the picture and cut one that would pass the row's right edge, so packets with oversized
// skips write nothing.
struct Picture {
  uint8_t* buffer;
  uint32_t pitch, width, height;
  uint8_t* Row(uint32_t y) const { return buffer + static_cast<size_t>(y) * pitch; }
  // Writes bytes of a row from x on, cut at the row's width.
  void Put(uint32_t y, uint32_t x, const uint8_t* bytes, uint32_t n) const {
    if (y >= height || x >= width) return;
    std::memcpy(Row(y) + x, bytes, std::min(n, width - x));
  }
  void Fill(uint32_t y, uint32_t x, uint8_t v, uint32_t n) const {
    if (y >= height || x >= width) return;
    std::memset(Row(y) + x, v, std::min(n, width - x));
  }
};

// Stretches a 6-bit component 0..63 to 0..255: 63 gives 252 + 3 = 255, and 32 gives 128 + 2 = 130.
uint8_t Widen64(uint32_t v) {
  return static_cast<uint8_t>(v * 4 + v / 16);
}

// Each packet is a skip byte added to the running entry index, a count byte (0 meaning 256) and
// that many RGB triples; d is a copy, so its position is local. Skips can push the index past 255;
// those triples are read and not stored.
void DecodePalette(QELFlic* flic, Data d, bool sixBit) {
  const uint32_t packets = d.U16();
  uint32_t entry = 0;
  for (uint32_t p = 0; p < packets && !d.End(); ++p) {
    entry += d.U8();
    uint32_t count = d.U8();
    if (count == 0) count = 256;
    for (uint32_t i = 0; i < count && d.Has(3); ++i, ++entry) {
      const uint8_t* rgb = d.p + d.at;
      d.at += 3;
      if (entry >= 256) continue;  // past the palette: read and dropped
      uint8_t* q = flic->palette + entry * 3;
      for (int c = 0; c < 3; ++c) q[c] = sixBit ? Widen64(rgb[c]) : rgb[c];
    }
  }
}

// `lines` counts coded lines only: a skip word moves y without using one up. Example: w = 0xFFFD
// moves y on by 0x10000 - 0xFFFD = 3 lines.
void DecodeDeltaFlc(const Picture& pic, Data d) {
  uint32_t lines = d.U16();
  uint32_t y = 0;
  while (lines > 0 && !d.End()) {
    const uint32_t w = d.U16();
    if ((w & 0xC000) == 0xC000) {  // skip lines
      y += 0x10000 - w;
      continue;
    }
    uint32_t packets = w;
    if ((w & 0xC000) == 0x8000) {  // last pixel of the line, then the packet count
      const uint8_t last = static_cast<uint8_t>(w);
      // The word's low byte is the pixel at the right edge of line y.
      pic.Put(y, pic.width - 1, &last, 1);
      packets = d.U16();
    }
    // A packet count of 0 ends the line.
    uint32_t x = 0;
    for (uint32_t p = 0; p < packets && !d.End(); ++p) {
      x += d.U8();
      // A positive count is that many literal words (2 x count bytes), a negative one repeats a
      // single word -count times; x moves in bytes, so skip bytes are byte counts.
      const int32_t count = static_cast<int8_t>(d.U8());
      if (count > 0) {
        const uint32_t bytes = static_cast<uint32_t>(count) * 2;
        // A literal that would pass the data's end ends the whole chunk, not only this line.
        if (!d.Has(bytes)) {
          d.at = d.n;
          break;
        }
        pic.Put(y, x, d.p + d.at, bytes);
        d.at += bytes;
        x += bytes;
      } else if (count < 0) {
        if (!d.Has(2)) {
          d.at = d.n;
          break;
        }
        const uint8_t* word = d.p + d.at;
        d.at += 2;
        for (int32_t r = 0; r < -count; ++r, x += 2) pic.Put(y, x, word, 2);
      }
    }
    ++y;
    --lines;
  }
}

// Starts at the row given by the first word, and each line has a one-byte packet count; a line
// count of 0 or above 32768 drops the chunk. Here a positive count is literal bytes and a negative
// count fills one byte value.
void DecodeDeltaFli(const Picture& pic, Data d) {
  uint32_t y = d.U16();
  const uint32_t lines = d.U16();
  if (lines == 0 || lines > 32768) return;
  for (uint32_t l = 0; l < lines && !d.End(); ++l, ++y) {
    const uint32_t packets = d.U8();
    uint32_t x = 0;
    for (uint32_t p = 0; p < packets && !d.End(); ++p) {
      x += d.U8();
      const int32_t count = static_cast<int8_t>(d.U8());
      if (count > 0) {
        if (!d.Has(static_cast<uint32_t>(count))) {
          d.at = d.n;
          break;
        }
        pic.Put(y, x, d.p + d.at, static_cast<uint32_t>(count));
        d.at += count;
        x += count;
      } else if (count < 0) {
        // A missing value byte means the data is used up, so the outer loop also ends after this
        // break.
        if (!d.Has(1)) break;
        const uint32_t v = d.U8();
        pic.Fill(y, x, static_cast<uint8_t>(v), static_cast<uint32_t>(-count));
        x += -count;
      }
    }
  }
}

// Signs are the reverse of DELTA_FLI: a positive count repeats the next byte and a negative count
// copies literal bytes. A row ends by the picture's width, not by the stored packet count, and a
// count of 0 is read and does nothing.
void DecodeByteRun(const Picture& pic, Data d) {
  for (uint32_t y = 0; y < pic.height && !d.End(); ++y) {
    d.U8();  // the old packet count
    for (uint32_t x = 0; x < pic.width && !d.End();) {
      const int32_t count = static_cast<int8_t>(d.U8());
      if (count > 0) {
        if (!d.Has(1)) break;
        pic.Fill(y, x, static_cast<uint8_t>(d.U8()), static_cast<uint32_t>(count));
        x += count;
      } else if (count < 0) {
        const uint32_t n = static_cast<uint32_t>(-count);
        if (!d.Has(n)) {
          d.at = d.n;
          break;
        }
        pic.Put(y, x, d.p + d.at, n);
        d.at += n;
        x += n;
      }
    }
  }
}

// The data holds width bytes per row with no pitch padding; copying stops at the first row the
// remaining data cannot fill.
void DecodeCopy(const Picture& pic, Data d) {
  for (uint32_t y = 0; y < pic.height && d.Has(pic.width); ++y) {
    pic.Put(y, 0, d.p + d.at, pic.width);
    d.at += pic.width;
  }
}

}  // namespace

// Walks at most `chunks` sub-chunks, each a 32-bit size that includes its 6-byte header, then a
// 16-bit type; unknown types are passed over by their size. The result is true once any colour
// chunk is seen, even one that changed no entry.
bool DecodeFrameChunks(QELFlic* flic, const uint8_t* data, uint32_t size, uint32_t chunks,
                       uint8_t* buffer) {
  const Picture pic{buffer, flic->pitch, flic->width, flic->height};
  bool paletteChanged = false;
  uint32_t at = 0;
  // The check below keeps `at` within size, so `size - at` never wraps, and a header needs at
  // least 6 bytes left.
  for (uint32_t c = 0; c < chunks && size - at >= kChunkHeaderBytes; ++c) {
    const uint32_t chunkSize = data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                               static_cast<uint32_t>(data[at + 3]) << 24;
    const uint32_t type = data[at + 4] | data[at + 5] << 8;
    // A sub-chunk that is shorter than its header or runs past the frame
    // ends the frame's decoding.
    if (chunkSize < kChunkHeaderBytes || chunkSize > size - at) break;
    const Data body{data + at + kChunkHeaderBytes, chunkSize - kChunkHeaderBytes};
    switch (type) {
      case kColor256:
        DecodePalette(flic, body, false);
        paletteChanged = true;
        break;
      case kColor64:
        DecodePalette(flic, body, true);
        paletteChanged = true;
        break;
      case kDeltaFlc:
        DecodeDeltaFlc(pic, body);
        break;
      case kDeltaFli:
        DecodeDeltaFli(pic, body);
        break;
      case kBlack:
        // Only width bytes of each row are cleared; the padding up to the pitch is left as it was.
        for (uint32_t y = 0; y < pic.height; ++y) pic.Fill(y, 0, 0, pic.width);
        break;
      case kByteRun:
        DecodeByteRun(pic, body);
        break;
      case kFliCopy:
        DecodeCopy(pic, body);
        break;
      default:
        break;
    }
    at += chunkSize;
  }
  return paletteChanged;
}

}  // namespace vexa::flic
