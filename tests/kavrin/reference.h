// An independent reference of the older format's video: reads a stream's
// trees with the test-side tree reader and paints every frame's blocks pixel
// by pixel into the coded picture, in the plainest way, from the format alone.
#pragma once
#include <cstdint>
#include <vector>

#include "huff_tree_reader.h"

namespace kavrintest {

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The coded pictures of every frame of a stream in stream order (the ring
// frame last), each width x coded rows; empty when the stream is malformed.
inline std::vector<std::vector<uint8_t>> ReferenceDecode(const std::vector<uint8_t>& s) {
  const uint32_t magic = Le32(s, 0), w = Le32(s, 4), h = Le32(s, 8);
  const uint32_t n = Le32(s, 12) + (Le32(s, 20) & 1);
  const size_t treeAt = 104 + 5 * n;
  vexatest::BitReader treeBits(s.data() + treeAt, Le32(s, 52));
  vexatest::HuffTreeReader trees[4];
  for (auto& t : trees)
    if (!t.Read(treeBits, true)) return {};
  static const uint32_t kRuns[64] = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,  17,  18,  19,   20,  21, 22,
      23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,  39,  40,  41,   42,  43, 44,
      45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> pic(w * h, 0);
  size_t at = treeAt + Le32(s, 52);
  for (uint32_t f = 0; f < n; ++f) {
    const uint32_t size = Le32(s, 104 + 4 * f) & ~3u;
    const uint8_t type = s[104 + 4 * n + f];
    size_t p = at;
    if (type & 1) p += 4 * s[p];
    for (int t = 0; t < 7; ++t)
      if (type & (2 << t)) p += Le32(s, p);
    vexatest::BitReader in(s.data() + p, at + size - p);
    for (auto& t : trees) t.ResetRecent();
    const uint32_t blocks = (w / 4) * (h / 4);
    auto px = [&](uint32_t b, uint32_t x, uint32_t y) -> uint8_t& {
      return pic[(b / (w / 4) * 4 + y) * w + b % (w / 4) * 4 + x];
    };
    for (uint32_t b = 0; b < blocks;) {
      const uint32_t v = trees[3].Decode(in);
      uint32_t run = kRuns[v >> 2 & 63];
      uint32_t sub = 0;
      if ((v & 3) == 1 && magic == 0x344E564B) sub = in.Bit() ? 1 : in.Bit() ? 2 : 0;
      for (; run && b < blocks; --run, ++b) {
        if ((v & 3) == 0) {
          const uint32_t c = trees[1].Decode(in), m = trees[0].Decode(in);
          for (uint32_t i = 0; i < 16; ++i) px(b, i % 4, i / 4) = (m >> i & 1) ? c >> 8 : c & 255;
        } else if ((v & 3) == 3) {
          for (uint32_t i = 0; i < 16; ++i) px(b, i % 4, i / 4) = v >> 8;
        } else if ((v & 3) == 1) {
          // Each pair: A then B; a row is B low, B high, A low, A high.
          auto row = [&](uint32_t y, uint32_t a, uint32_t bb) {
            px(b, 0, y) = bb & 255, px(b, 1, y) = bb >> 8, px(b, 2, y) = a & 255,
                     px(b, 3, y) = a >> 8;
          };
          if (sub == 1) {
            const uint32_t a = trees[2].Decode(in), bb = trees[2].Decode(in);
            for (uint32_t y = 0; y < 4; ++y) {
              const uint32_t v2 = y < 2 ? a : bb;
              px(b, 0, y) = px(b, 1, y) = v2 & 255;
              px(b, 2, y) = px(b, 3, y) = v2 >> 8;
            }
          } else if (sub == 2) {
            for (uint32_t y = 0; y < 4; y += 2) {
              const uint32_t a = trees[2].Decode(in), bb = trees[2].Decode(in);
              row(y, a, bb);
              row(y + 1, a, bb);
            }
          } else {
            for (uint32_t y = 0; y < 4; ++y) {
              const uint32_t a = trees[2].Decode(in), bb = trees[2].Decode(in);
              row(y, a, bb);
            }
          }
        }
      }
    }
    out.push_back(pic);
    at += size;
  }
  return out;
}

}  // namespace kavrintest
