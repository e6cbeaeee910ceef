#include "encoder/video/writing/coef_writer.h"

#include <cstdlib>

#include "decoder/video/coeffs.h"
#include "decoder/video/position_list.h"
#include "decoder/video/tables.h"

namespace {

inline uint32_t BitLength(uint32_t v) {
  return v ? 32 - static_cast<uint32_t>(__builtin_clz(v)) : 0;
}

// Bit lengths of the 64 scan-ordered magnitudes and the largest over what
// each entry can stand for (every entry's index is a multiple of 4 unless it
// is a single one): a group of four, 16 indexes, or a group and 16 more.
struct Lengths {
  uint8_t len[64];
  uint8_t span[3][16];  // by mode 0, 1, 2 and index / 4
  void Build(const uint32_t magnitude[64]) {
    for (int k = 0; k < 64; ++k) len[k] = static_cast<uint8_t>(BitLength(magnitude[k]));
    uint8_t group[21] = {};
    for (int g = 0; g < 16; ++g) {
      const uint8_t a = len[4 * g] > len[4 * g + 1] ? len[4 * g] : len[4 * g + 1];
      const uint8_t b = len[4 * g + 2] > len[4 * g + 3] ? len[4 * g + 2] : len[4 * g + 3];
      group[g] = a > b ? a : b;
    }
    for (int g = 0; g < 16; ++g) {
      uint8_t m1 = 0;
      for (int j = g; j < g + 4; ++j) m1 = group[j] > m1 ? group[j] : m1;
      span[2][g] = group[g];
      span[1][g] = m1;
      span[0][g] = group[g + 4] > m1 ? group[g + 4] : m1;
    }
  }
  // The largest bit length among the indexes an entry stands for.
  uint32_t Largest(uint32_t k, uint32_t mode) const {
    return mode == 3 ? len[k] : span[mode][k / 4];
  }
};

// One pass of plane b over the list, answering from the bit lengths.
// put(value, n) receives the bits; onValue(k) writes the value of index k
// met in this plane and returns false to stop at once.
template <typename Put, typename OnValue>
bool Pass(const Lengths& l, VexaPositionList& list, uint32_t b, Put&& put, OnValue&& onValue) {
  return VexaPositionPass(
      list,
      [&](uint32_t k, uint32_t mode) {
        const bool here = l.Largest(k, mode) == b + 1;
        put(here ? 1 : 0, 1);
        return here;
      },
      [&](uint32_t j) {
        if (l.len[j] == b + 1) {
          put(0, 1);
          return false;
        }
        put(1, 1);
        return true;
      },
      onValue);
}

// The coefficient data through put: the plane count, then the passes.
template <typename Put>
void Coefficients(const int16_t coef[64], Put&& put) {
  uint32_t magnitude[64];
  int32_t value[64];
  magnitude[0] = 0;
  value[0] = 0;
  uint32_t any = 0;
  for (int k = 1; k < 64; ++k) {
    value[k] = coef[VexaCoefScan[k]];
    magnitude[k] = static_cast<uint32_t>(std::abs(value[k]));
    any |= magnitude[k];
  }
  const uint32_t planes = BitLength(any);
  put(planes, 4);
  if (planes == 0) return;
  Lengths l;
  l.Build(magnitude);
  VexaPositionList list;
  VexaStartCoefList(list);
  for (uint32_t b = planes; b-- > 0;)
    Pass(l, list, b, put, [&](uint32_t k) {
      const uint32_t sign = value[k] < 0 ? 1u : 0u;
      if (b == 0)
        put(sign, 1);
      else
        put((magnitude[k] & ((1u << b) - 1)) | sign << b, b + 1);
      return true;
    });
}

}  // namespace

void VexaWriteDctCoeffs(const int16_t coef[64], VexaBitWriter& w) {
  // The bits gather in locals and go to the writer a word at a time.
  uint64_t acc = 0;
  uint32_t fill = 0;
  Coefficients(coef, [&](uint32_t v, uint32_t n) {
    acc |= static_cast<uint64_t>(v) << fill;
    fill += n;
    if (fill >= 32) {
      VexaBitPut(w, static_cast<uint32_t>(acc), 32);
      acc >>= 32;
      fill -= 32;
    }
  });
  VexaBitPut(w, static_cast<uint32_t>(acc), fill);
}

// The counter needs no list: an entry first asked in plane p and standing for
// indexes of largest bit length m is asked in planes p down to m - 1 (down to 0
// when m is 0), and what it turns into when answered 1 in plane m - 1 is
// asked from there on, or from the next plane for the singles a group adds
// at the front.
namespace {

struct BitCounter {
  Lengths l;
  int32_t Asked(int32_t p, uint32_t m) const { return m ? p - static_cast<int32_t>(m) + 2 : p + 1; }
  int32_t Single(uint32_t j, int32_t p) const {
    if (p < 0) return 0;
    const uint32_t m = l.len[j];
    return Asked(p, m) + static_cast<int32_t>(m);
  }
  // A group read in plane b: four answers, values of length b + 1 now, the
  // others single entries from plane b - 1.
  int32_t GroupRead(uint32_t k, int32_t b) const {
    int32_t bits = 4;
    for (uint32_t j = k; j < k + 4; ++j)
      bits += l.len[j] == static_cast<uint32_t>(b + 1) ? b + 1 : Single(j, b - 1);
    return bits;
  }
  int32_t Entry(uint32_t k, uint32_t mode, int32_t p) const {
    const uint32_t m = l.Largest(k, mode);
    int32_t bits = Asked(p, m);
    if (m == 0) return bits;
    const int32_t b = static_cast<int32_t>(m) - 1;
    switch (mode) {
      case 0:
        return bits + GroupRead(k, b) + Entry(k + 4, 1, b);
      case 1:
        return bits + Entry(k, 2, b) + Entry(k + 4, 2, b) + Entry(k + 8, 2, b) +
               Entry(k + 12, 2, b);
      default:
        return bits + GroupRead(k, b);
    }
  }
};

}  // namespace

uint32_t VexaCoefBitsByPasses(const int16_t coef[64]) {
  uint32_t magnitude[64];
  magnitude[0] = 0;
  uint32_t any = 0;
  for (int k = 1; k < 64; ++k) {
    const int32_t v = coef[VexaCoefScan[k]];
    magnitude[k] = static_cast<uint32_t>(v < 0 ? -v : v);
    any |= magnitude[k];
  }
  if (any == 0) return 4;
  BitCounter c;
  c.l.Build(magnitude);
  const int32_t p = static_cast<int32_t>(BitLength(any)) - 1;
  return static_cast<uint32_t>(4 + c.Entry(4, 0, p) + c.Entry(24, 0, p) + c.Entry(44, 0, p) +
                               c.Single(1, p) + c.Single(2, p) + c.Single(3, p));
}

uint32_t VexaResidueChangeCount(const int8_t residue[64]) {
  uint32_t changes = 0;
  for (int p = 0; p < 64; ++p)
    changes +=
        static_cast<uint32_t>(__builtin_popcount(static_cast<uint32_t>(std::abs(residue[p]))));
  return changes;
}

uint32_t VexaWriteResidue(const int8_t residue[64], VexaBitWriter& w, uint32_t n) {
  uint32_t magnitude[64];
  int32_t value[64];
  uint32_t top = 0;
  for (int k = 0; k < 64; ++k) {
    value[k] = residue[VexaCoefScan[k]];
    magnitude[k] = static_cast<uint32_t>(std::abs(value[k]));
    top = magnitude[k] > top ? magnitude[k] : top;
  }
  const uint32_t c = top ? BitLength(top) - 1 : 0;
  VexaBitPut(w, c, 3);
  Lengths l;
  l.Build(magnitude);
  VexaPositionList list;
  VexaStartResidueList(list);
  uint8_t nonZero[64];
  uint32_t nonZeroCount = 0, changes = 0;
  const uint32_t stop = n + 1;
  auto put = [&](uint32_t v, uint32_t bits) { VexaBitPut(w, v, bits); };
  for (uint32_t b = c;; --b) {
    const uint32_t m = 1u << b;
    for (uint32_t j = 0; j < nonZeroCount; ++j) {
      const uint32_t bit = (magnitude[nonZero[j]] & m) ? 1u : 0u;
      put(bit, 1);
      if (bit && ++changes == stop) return changes;
    }
    const bool go = Pass(l, list, b, put, [&](uint32_t k) {
      put(value[k] < 0 ? 1u : 0u, 1);
      nonZero[nonZeroCount++] = static_cast<uint8_t>(k);
      return ++changes != stop;
    });
    if (!go || b == 0) break;
  }
  return changes;
}

void VexaResidueBlock(int16_t block[64], VexaBitReader& r, uint32_t n) {
  int8_t residue[64] = {};
  VexaReadResidue(r, residue, n);
  for (int k = 0; k < 64; ++k) block[VexaCoefScan[k]] = residue[k];
}
