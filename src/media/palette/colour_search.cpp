// The shared colour tables, the histogram, the system-colour reserve, the
// nearest-colour search and the remap table of palettised output.
#include <array>
#include <cstdlib>
#include <cstring>

#include "common/memory.h"
#include "media/palette/palette.h"

namespace vexa::media {
namespace {

// Built at compile time: entry x x 64 + y holds (x - y)^2 for 6-bit x and y, at most 3969.
constexpr std::array<uint32_t, 4096> kSquared = [] {
  std::array<uint32_t, 4096> t{};
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) t[x * 64 + y] = uint32_t((x - y) * (x - y));
  return t;
}();

}  // namespace

const uint8_t kSystemColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

const uint32_t* SquaredDifferences() {
  return kSquared.data();
}

uint8_t SixToEight(uint32_t v) {
  // Spreads 0-63 over 0-255: 63 gives 252 + 3 = 255, and 32 gives 128 + 2 = 130.
  return uint8_t(v * 4 + v / 16);
}

uint64_t* PaletteHistogramCreate() {
  // 2^18 counters of 8 bytes plus 64 spare bytes, which are left uncleared. When the allocation
  // fails, null is returned and nothing is cleared.
  auto* h = static_cast<uint64_t*>(utilmalloc(kColourKeys * sizeof(uint64_t) + 64));
  if (h) std::memset(h, 0, kColourKeys * sizeof(uint64_t));
  return h;
}

void PaletteHistogramFree(uint64_t* histogram) {
  utilfree(histogram);
}

void PaletteReserveSystemColours(uint8_t* palette, uint32_t first, uint32_t count, uint32_t* low,
                                 uint32_t* high) {
  *low = first < 10 ? 10 - first : 0;
  // Low counts the range's entries below 10 and high those from 246 up, computed in 64 bits so a
  // range ending low gives 0 instead of wrapping. First 0 with count 256 gives 10 and 10; first 5
  // gives a low of 5.
  const int64_t top = int64_t(first) + count - 246;
  *high = top > 0 ? uint32_t(top) : 0;
  for (int i = 0; i < 10; ++i) {
    std::memcpy(palette + i * 3, kSystemColours[i], 3);
    std::memcpy(palette + (246 + i) * 3, kSystemColours[10 + i], 3);
  }
}

uint32_t NearestPaletteIndex(const uint8_t* palette, uint32_t first, uint32_t count, uint32_t key,
                             uint16_t* cache) {
  key &= kColourKeys - 1;
  // Cached values are the index plus 256, so 0 stays free to mean not yet searched.
  if (cache && cache[key]) return cache[key] - 256u;
  if (first > 255) first = 255;
  if (count > 256 - first) count = 256 - first;
  const uint32_t* sq = SquaredDifferences();
  const uint32_t r = key >> 12, g = (key >> 6) & 63, b = key & 63;
  uint32_t best = first, bestCost = UINT32_MAX;
  for (uint32_t e = first; e < first + count; ++e) {
    const uint8_t* c = palette + e * 3;
    // Palette bytes are cut to 6 bits to match the key. On a tie the lower index wins, and an
    // exact match ends the search.
    const uint32_t cost = sq[r * 64 + c[0] / 4] + sq[g * 64 + c[1] / 4] + sq[b * 64 + c[2] / 4];
    if (cost < bestCost) {
      bestCost = cost;
      best = e;
      if (cost == 0) break;
    }
  }
  if (cache) cache[key] = uint16_t(best + 256);
  return best;
}

void BuildPaletteRemap(uint8_t* remap, const uint8_t* output, const uint8_t* source, uint32_t first,
                       uint32_t count) {
  if (first > 255) first = 255;
  if (count > 256 - first) count = 256 - first;
  if (!count) count = 1;
  for (uint32_t j = 0; j < 256; ++j) {
    const uint8_t* s = source + j * 3;
    // Starting at j and wrapping round the range lets an unchanged entry match itself at once. For
    // j = 5 with first 10, the search starts at 10.
    const uint32_t start = (j >= first && j < first + count) ? j : first;
    uint32_t best = start, bestCost = UINT32_MAX;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t e = first + (start - first + k) % count;
      const uint8_t* o = output + e * 3;
      const int dr = s[0] - o[0], dg = s[1] - o[1], db = s[2] - o[2];
      // Colour distance times 256 outweighs any index distance, which is at most 255, so the index
      // only breaks ties toward nearby entries. A cost of 0 needs the same index and the same
      // colour.
      const uint32_t cost =
          uint32_t(std::abs(int(j) - int(e))) + 256u * uint32_t(dr * dr + dg * dg + db * db);
      if (cost < bestCost) {
        bestCost = cost;
        best = e;
        if (cost == 0) break;
      }
    }
    remap[j] = uint8_t(best);
  }
}

PaletteCountdown PaletteCountdownAfterBuild(uint32_t result) {
  // A result of 0 wraps the countdown to UINT32_MAX but is marked done. A result of 300 gives a
  // countdown of 299, not done.
  return {result - 1, result == 0 || result >= 0x10000};
}

}  // namespace vexa::media
