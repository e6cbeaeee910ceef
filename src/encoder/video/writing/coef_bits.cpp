// The bit count of a block's coefficient data in closed form. Walking the
// passes (VexaCoefBitsByPasses) asks every entry once per plane from the plane
// it is added in down to the plane its largest value is met in; summed up,
// the count depends only on each group of four scan indexes' largest bit
// length G and number of non-zero values Z:
//   a group read in plane b        4 + 4b + Z
//   a single entry asked from p    p + 1, plus 1 if its value is not zero
//   a group entry (mode 2)         p + 1 if G = 0, else p + 3G + 2 + Z
//   16 indexes (mode 1), largest m  p + 1 if m = 0, else p - m + 2 and the
//                                  four group entries from plane m - 1
//   a group and 16 more (mode 0)   p + 1 if m = 0, else p - m + 2, the group
//                                  read in plane m - 1 and the mode-1 entry
//                                  of the next four groups from plane m - 1.
#include "encoder/video/writing/coef_bits.h"

#include <cstdint>

#include "common/features.h"
#include "decoder/video/tables.h"
#include "encoder/video/writing/coef_writer.h"

namespace {

inline int32_t BitLength(uint32_t v) {
  return v ? 32 - __builtin_clz(v) : 0;
}

struct Groups {
  int32_t largest[16];  // G: bit length of the group's largest magnitude
  int32_t nonZero[16];  // Z

  int32_t Group(int32_t g, int32_t p) const {
    const int32_t m = largest[g];
    return m ? p + 3 * m + 2 + nonZero[g] : p + 1;
  }
  int32_t Sixteen(int32_t g, int32_t p) const {
    int32_t m = largest[g];
    for (int32_t i = g + 1; i < g + 4; ++i) m = largest[i] > m ? largest[i] : m;
    if (m == 0) return p + 1;
    return p - m + 2 + Group(g, m - 1) + Group(g + 1, m - 1) + Group(g + 2, m - 1) +
           Group(g + 3, m - 1);
  }
  int32_t GroupAndSixteen(int32_t g, int32_t p) const {
    int32_t m = largest[g];
    for (int32_t i = g + 1; i < g + 5; ++i) m = largest[i] > m ? largest[i] : m;
    if (m == 0) return p + 1;
    return p - m + 2 + 4 * m + nonZero[g] + Sixteen(g + 1, m - 1);
  }
};

}  // namespace

uint32_t VexaCoefBits(const int16_t coef[64]) {
  Groups s;
  uint32_t any = 0;
  for (int32_t g = 0; g < 16; ++g) {
    uint32_t bits = 0;
    int32_t count = 0;
    for (int32_t k = g == 0 ? 1 : 4 * g; k < 4 * g + 4; ++k) {
      const int32_t v = coef[VexaCoefScan[k]];
      const uint32_t m = static_cast<uint32_t>(v < 0 ? -v : v);
      bits |= m;
      count += m != 0;
    }
    s.largest[g] = BitLength(bits);
    s.nonZero[g] = count;
    any |= bits;
  }
  if (any == 0) return 4;
  const int32_t p = BitLength(any) - 1;
  // Scan indexes 1 to 3 are single entries; 4, 24 and 44 start a group and 16 more.
  return static_cast<uint32_t>(4 + 3 * (p + 1) + s.nonZero[0] + s.GroupAndSixteen(1, p) +
                               s.GroupAndSixteen(6, p) + s.GroupAndSixteen(11, p));
}

const VexaCoefBitsFunctions VexaCoefBitsPlain = {VexaCoefBits};

const VexaCoefBitsFunctions& VexaCoefBitsSelect(uint32_t enabledFeatures) {
  if ((enabledFeatures & kVexaFeatureSSE2) && VexaCoefBitsSse2) return *VexaCoefBitsSse2;
  return VexaCoefBitsPlain;
}
