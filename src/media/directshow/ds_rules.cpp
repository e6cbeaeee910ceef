/*
 * Integer arithmetic for the DirectShow reader: MulDiv forms a x b / c through a 128-bit product,
 * and FrameTime and FramesOfDuration use it to convert between frame indexes, rates and 100 ns
 * durations, saturating where a result would not fit. MpegFrameRate maps an MPEG frame_rate_code
 * to an exact rational rate.
 */
#include "media/directshow/ds_rules.h"

#include <algorithm>

namespace vexa::ds {

bool MpegFrameRate(uint32_t code, uint32_t* numerator, uint32_t* denominator) {
  static constexpr uint32_t kTable[9][2] = {{0, 0},  {24000, 1001}, {24, 1},
                                            {25, 1}, {30000, 1001}, {30, 1},
                                            {50, 1}, {60000, 1001}, {60, 1}};
  if (code < 1 || code > 8) return false;
  *numerator = kTable[code][0];
  *denominator = kTable[code][1];
  return true;
}

uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c) {
  if (c == 0) return ~0ull;
  // The product as two 64-bit halves.
  uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  uint64_t lo = (ll & 0xFFFFFFFFu) | (mid << 32);
  uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  // hi >= c would give a quotient of 2^64 or more.
  if (hi >= c) return ~0ull;
  // Long division, one bit at a time (hi < c keeps the quotient in 64 bits).
  uint64_t q = 0, r = hi;
  for (int i = 63; i >= 0; --i) {
    // A top bit lost in the shift means the true remainder is at least 2^64, above c, so c is
    // subtracted; the wrapped 64-bit subtraction still leaves the right remainder.
    bool carry = r >> 63;
    r = r << 1 | ((lo >> i) & 1);
    q <<= 1;
    if (carry || r >= c) {
      r -= c;
      q |= 1;
    }
  }
  return q;
}

int64_t FrameTime(uint32_t index, uint32_t rateNumerator, uint32_t rateDenominator,
                  int64_t duration, uint32_t frames) {
  constexpr uint64_t kMax = uint64_t(INT64_MAX) - 5;
  // Both times are kept in tenths of 100 ns for rounding: index 3 at 30000/1001 gives 3003 x 10^8
  // / 30000 = 10,010,000, returned as 1,001,000.
  uint64_t nominal =
      rateNumerator ? MulDiv(uint64_t(index) * rateDenominator, 100000000, rateNumerator) : 0;
  uint64_t proportional =
      duration > 0 ? MulDiv(uint64_t(duration), uint64_t(index) * 10, std::max<uint32_t>(frames, 1))
                   : 0;
  // Capping at INT64_MAX - 5 keeps later + 5 from overflowing.
  uint64_t later = std::min(std::max(nominal, proportional), kMax);
  return int64_t((later + 5) / 10);
}

uint32_t FramesOfDuration(int64_t duration, uint32_t rateNumerator, uint32_t rateDenominator) {
  if (duration <= 0 || rateDenominator == 0) return 1;
  // frames = duration x numerator / (denominator x 10^7), the duration being in 100 ns units.
  uint64_t frames = MulDiv(uint64_t(duration), rateNumerator, uint64_t(rateDenominator) * 10000000);
  return uint32_t(std::clamp<uint64_t>(frames, 1, 0xFFFFFFFFu));
}

}  // namespace vexa::ds
