/*
 * Builds TIFF and PNG files in memory from test pixels. TiffFile cuts the pixels into pieces with
 * TiffPieces and hands them to TiffFileOfPieces. That function writes a little-endian header, one
 * directory of tag-sorted entries, their out-of-line values and then the pieces, so every offset
 * is worked out before any byte is written. PngFile writes the signature, IHDR, an optional gAMA
 * and sRGB, one IDAT of unfiltered rows in stored deflate blocks, then IEND; each chunk ends in a
 * CRC over its type and data.
 */
#include "still_writers.h"

#include <algorithm>
#include <cstring>

namespace vexatest {
namespace {

void Le16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void Le32(std::vector<uint8_t>& o, uint32_t v) {
  Le16(o, v & 0xFFFF);
  Le16(o, v >> 16);
}
void Be32(std::vector<uint8_t>& o, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) o.push_back(uint8_t(v >> s));
}

// One IFD entry: SHORT (3) or LONG (4) values, inline when they fit in 4 bytes.
struct Entry {
  uint16_t tag, type;
  std::vector<uint32_t> values;
};

// Bitwise CRC-32 with the reflected polynomial; 0u - (c & 1) is all ones only when the low bit is
// set, so the polynomial is XORed in without a branch.
uint32_t Crc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

void Chunk(std::vector<uint8_t>& o, const char* type, const std::vector<uint8_t>& data) {
  Be32(o, uint32_t(data.size()));
  const size_t at = o.size();
  o.insert(o.end(), type, type + 4);
  o.insert(o.end(), data.begin(), data.end());
  // The CRC covers the type and data but not the length, so it starts at `at`, where the type
  // begins.
  Be32(o, Crc(o.data() + at, o.size() - at));
}

// A zlib stream of stored blocks.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& raw) {
  // Deflate with a 32K window and no dictionary; 0x7801 is 30721, a multiple of 31, as the zlib
  // header check needs.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  // A do-while, so empty input still gets one final, empty stored block.
  do {
    // A stored block holds at most 65535 bytes; for example, 70000 bytes become blocks of 65535
    // and 4465.
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    // The first byte is the BFINAL bit with block type 00 (stored): 1 only for the last block.
    z.push_back(at + n == raw.size() ? 1 : 0);
    Le16(z, uint32_t(n));
    Le16(z, uint32_t(~n & 0xFFFF));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes, written big-endian with b in the high half.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  Be32(z, b << 16 | a);
  return z;
}

uint32_t TiffColours(uint16_t photometric) {
  // RGB and YCbCr have 3 colour samples, CMYK 4 and any other value 1; only samples beyond these
  // get an ExtraSamples tag.
  return photometric == 2 || photometric == 6 ? 3 : photometric == 5 ? 4 : 1;
}

}  // namespace

std::vector<uint8_t> TiffFile(const TiffLayout& t, const std::vector<uint8_t>& rgba) {
  return TiffFileOfPieces(t, TiffPieces(t, rgba));
}

std::vector<std::vector<uint8_t>> TiffPieces(const TiffLayout& t,
                                             const std::vector<uint8_t>& rgba) {
  const uint32_t spp = t.samples, bits = t.bitsPerSample;
  auto sample = [&](uint32_t x, uint32_t y, uint32_t s) -> uint32_t {
    // Positions outside the image, such as the padding of edge tiles, read as 0.
    return (x < t.width && y < t.height) ? rgba[(size_t(y) * t.width + x) * 4 + s] : 0;
  };
  // The pieces of pixel data in the file's order: per plane, per strip or
  // tile; the last strip holds only the rows that are left.
  const uint32_t pieceW = t.tiled ? t.tileWidth : t.width;
  // Strips take rowsPerStrip rows when it is set and below the height; otherwise the whole plane
  // is one strip.
  const uint32_t pieceH = t.tiled                                       ? t.tileLength
                          : t.rowsPerStrip && t.rowsPerStrip < t.height ? t.rowsPerStrip
                                                                        : t.height;
  // Rounded-up counts: a width of 40 with 16-wide tiles gives 3 across.
  const uint32_t across = (t.width + pieceW - 1) / pieceW, down = (t.height + pieceH - 1) / pieceH;
  std::vector<std::vector<uint8_t>> pieces;
  // Planar files make one pass per sample, keeping only that sample's values; interleaved files
  // make a single pass.
  for (uint32_t plane = 0; plane < (t.planar ? spp : 1); ++plane)
    for (uint32_t ty = 0; ty < down; ++ty)
      for (uint32_t tx = 0; tx < across; ++tx) {
        std::vector<uint8_t> o;
        // The last strip holds only the rows left (height 10 with 4 rows per strip gives 4, 4, 2),
        // while tiles always keep their full length, padded with zeros.
        const uint32_t rows = t.tiled ? pieceH : std::min(pieceH, t.height - ty * pieceH);
        for (uint32_t y = 0; y < rows; ++y) {
          uint32_t held = 0, heldBits = 0;  // sub-byte samples, packed from the top bit
          for (uint32_t x = 0; x < pieceW; ++x)
            for (uint32_t s = 0; s < spp; ++s) {
              if (t.planar && s != plane) continue;
              const uint32_t v = sample(tx * pieceW + x, ty * pieceH + y, s);
              if (bits == 16) {
                // v * 257 maps 0..255 onto 0..65535 (255 * 257 = 65535), stored little-endian to
                // match "II".
                Le16(o, v * 257u);
              } else if (bits == 8) {
                o.push_back(uint8_t(v));
              } else {
                // Keeps the top `bits` bits of the 8-bit value, packed from the high bit; at 4
                // bits, 0xB7 contributes 0xB.
                held = held << bits | v >> (8 - bits), heldBits += bits;
                if (heldBits == 8) o.push_back(uint8_t(held)), held = heldBits = 0;
              }
            }
          // Each row starts on a byte boundary, so a part-filled byte is flushed with zero low
          // bits; 3 one-bit samples shift left by 5.
          if (heldBits) o.push_back(uint8_t(held << (8 - heldBits)));
        }
        pieces.push_back(std::move(o));
      }
  return pieces;
}

std::vector<uint8_t> TiffFileOfPieces(const TiffLayout& t,
                                      const std::vector<std::vector<uint8_t>>& pieces) {
  const uint32_t spp = t.samples;
  std::vector<uint32_t> counts;
  for (const auto& p : pieces) counts.push_back(uint32_t(p.size()));
  std::vector<Entry> entries = {
      {256, 4, {t.width}},
      {257, 4, {t.height}},
      {258, 3, std::vector<uint32_t>(spp, t.bitsPerSample)},
      {259, 3, {t.compression}},
      {262, 3, {t.photometric}},
      {277, 3, {spp}},
      {284, 3, {t.planar ? 2u : 1u}},
  };
  if (t.tiled) {
    entries.push_back({322, 4, {t.tileWidth}});
    entries.push_back({323, 4, {t.tileLength}});
    entries.push_back({324, 4, {}});  // offsets, filled below
    entries.push_back({325, 4, counts});
  } else {
    entries.push_back({273, 4, {}});
    entries.push_back({278, 4, {t.rowsPerStrip ? t.rowsPerStrip : t.height}});
    entries.push_back({279, 4, counts});
  }
  if (t.orientation != 1) entries.push_back({274, 3, {t.orientation}});
  if (spp > TiffColours(t.photometric)) entries.push_back({338, 3, {t.extraSample}});
  if (t.photometric == 6) entries.push_back({530, 3, {t.subsampling[0], t.subsampling[1]}});
  // Tags must ascend; the offset layout below walks entries in this sorted order.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  // Offset entries are sized to the piece count now, so size() counts their out-of-line bytes
  // before their values are known.
  for (Entry& e : entries)
    if (e.tag == 273 || e.tag == 324) e.values.assign(pieces.size(), 0);
  // Out-of-line values follow the IFD, then the pixel data.
  auto size = [](const Entry& e) { return uint32_t(e.values.size()) * (e.type == 3 ? 2 : 4); };
  // Header 8, entry count 2, 12 per entry and a 4-byte next-directory offset; values over 4 bytes
  // follow in entry order.
  uint32_t at = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
  for (const Entry& e : entries)
    if (size(e) > 4) at += size(e);
  for (Entry& e : entries)
    if (e.tag == 273 || e.tag == 324)
      for (size_t i = 0; i < pieces.size(); ++i) {
        // The pieces lie back to back after all out-of-line values.
        e.values[i] = at;
        at += counts[i];
      }
  // "II" marks little-endian, 42 is the magic number and the single directory starts at offset 8.
  std::vector<uint8_t> o = {'I', 'I', 42, 0};
  Le32(o, 8);
  Le16(o, uint32_t(entries.size()));
  // Starts from the same base as `at` and walks the same order as the writing loop below, so each
  // pointer lands on its values.
  uint32_t outOfLine = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
  for (const Entry& e : entries) {
    Le16(o, e.tag);
    Le16(o, e.type);
    Le32(o, uint32_t(e.values.size()));
    if (size(e) > 4) {
      Le32(o, outOfLine);
      outOfLine += size(e);
      continue;
    }
    const size_t start = o.size();
    for (uint32_t v : e.values) e.type == 3 ? Le16(o, v) : Le32(o, v);
    // Inline values are padded with zeros to fill the 4-byte field.
    o.resize(start + 4, 0);
  }
  // A next-directory offset of 0 means there is only one directory.
  Le32(o, 0);
  for (const Entry& e : entries)
    if (size(e) > 4)
      for (uint32_t v : e.values) e.type == 3 ? Le16(o, v) : Le32(o, v);
  for (const auto& p : pieces) o.insert(o.end(), p.begin(), p.end());
  return o;
}

std::vector<uint8_t> PngFile(const PngLayout& p, const std::vector<uint16_t>& samples) {
  // Colour type 2 and any unlisted type count 3 channels.
  const uint32_t channels = p.colourType == 0   ? 1
                            : p.colourType == 4 ? 2
                            : p.colourType == 6 ? 4
                                                : 3;
  std::vector<uint8_t> o = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Be32(ihdr, p.width);
  Be32(ihdr, p.height);
  // Compression, filter method and interlace are all 0.
  ihdr.insert(ihdr.end(), {p.bitDepth, p.colourType, 0, 0, 0});
  Chunk(o, "IHDR", ihdr);
  if (p.gamma) {
    std::vector<uint8_t> g;
    Be32(g, p.gamma);
    Chunk(o, "gAMA", g);
  }
  if (p.srgb) Chunk(o, "sRGB", {0});
  std::vector<uint8_t> raw;
  size_t i = 0;
  for (uint32_t y = 0; y < p.height; ++y) {
    raw.push_back(0);  // no filter
    for (uint32_t x = 0; x < p.width * channels; ++x, ++i) {
      // 16-bit samples go high byte first; `i` runs across every row, so samples needs width x
      // channels x height values.
      if (p.bitDepth == 16) raw.push_back(uint8_t(samples[i] >> 8));
      raw.push_back(uint8_t(samples[i]));
    }
  }
  Chunk(o, "IDAT", Stored(raw));
  Chunk(o, "IEND", {});
  return o;
}

}  // namespace vexatest
