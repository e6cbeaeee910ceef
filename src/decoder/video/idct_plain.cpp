/*
 * Computes the integer inverse DCT in plain C++. Coefficients are dequantised by a 32-bit wrapping
 * product shifted right by 11, an eight-point butterfly runs down each column and then along each
 * row, and each result is rounded by (v + 127) >> 8. Results fills a 64-word buffer, which the
 * put, doubled and add forms turn into bytes modulo 256. VexaIdctSelect chooses between this table
 * and the SSE2 one.
 */
#include <cstring>

#include "common/features.h"
#include "decoder/video/idct.h"
#include "decoder/video/quant.h"

namespace {

// A product with a constant, shifted right by 11 on its own, wrapping in 32 bits.
inline uint32_t Mul(uint32_t x, int32_t c) {
  // The product is taken unsigned so that it wraps, then read as signed so that the shift by 11
  // keeps the sign.
  return static_cast<uint32_t>(static_cast<int32_t>(x * static_cast<uint32_t>(c)) >> 11);
}

// One butterfly over x[0], x[stride], ..., x[7 * stride], in place.
inline void Butterfly(uint32_t* x, uint32_t stride) {
  // All eight inputs are read before any write, because the outputs replace them in place.
  const uint32_t x0 = x[0], x1 = x[stride], x2 = x[2 * stride], x3 = x[3 * stride];
  const uint32_t x4 = x[4 * stride], x5 = x[5 * stride], x6 = x[6 * stride], x7 = x[7 * stride];
  // The even inputs x0, x2, x4 and x6 give e0 to e3, and the odd inputs give o4 to o7.
  const uint32_t t10 = x0 + x4, t11 = x0 - x4, t13 = x2 + x6;
  const uint32_t t12 = Mul(x2 - x6, 2896) - t13;
  const uint32_t e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
  const uint32_t z13 = x5 + x3, z10 = x5 - x3, z11 = x1 + x7, z12 = x1 - x7;
  const uint32_t o7 = z11 + z13;
  const uint32_t z5 = Mul(z10 + z12, 3784);
  const uint32_t o6 = Mul(z10, -5352) + z5 - o7;
  const uint32_t o5 = Mul(z11 - z13, 2896) - o6;
  const uint32_t o4 = Mul(z12, 2217) - z5 + o5;
  // Outputs k and 7 - k are the sum and difference of an even and an odd term; rows 3 and 4 use e3
  // - o4 and e3 + o4.
  x[0] = e0 + o7;
  x[stride] = e1 + o6;
  x[2 * stride] = e2 + o5;
  x[3 * stride] = e3 - o4;
  x[4 * stride] = e3 + o4;
  x[5 * stride] = e2 - o5;
  x[6 * stride] = e1 - o6;
  x[7 * stride] = e0 - o7;
}

inline bool OnlyDc(const int16_t* coef) {
  uint64_t words[16];
  // The mask clears the low 16 bits of the first word, which hold coef[0] on a little-endian host.
  std::memcpy(words, coef, 128);
  uint64_t any = words[0] & ~0xFFFFull;
  for (int i = 1; i < 16; ++i) any |= words[i];
  return any == 0;
}

inline uint32_t Dequant(int16_t c, uint32_t d) {
  // Example: c = 3, d = 4096 gives 12288 >> 11 = 6. A negative c is sign-extended first.
  return static_cast<uint32_t>(
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(c)) * d) >> 11);
}

inline int32_t Final(uint32_t v) {
  // Example: 1000 gives 1127 >> 8 = 4, and -1 gives 0. The result is not clamped.
  return static_cast<int32_t>(v + 127) >> 8;
}

void Results(const int16_t* coef, const uint32_t* table, uint32_t* w) {
  // A butterfly whose only nonzero input is x[0] writes x[0] to all eight outputs. So a DC-only
  // block is one dequantised, rounded value everywhere, as the full path would give.
  if (OnlyDc(coef)) {
    const uint32_t flat = static_cast<uint32_t>(Final(Dequant(coef[0], table[0])));
    for (int i = 0; i < 64; ++i) w[i] = flat;
    return;
  }
  for (int c = 0; c < 8; ++c) {
    bool zero = true;
    for (int r = 1; r < 8; ++r) zero &= coef[r * 8 + c] == 0;
    // For the same reason, a column whose rows 1 to 7 are zero takes its row-0 value in all eight
    // rows without a butterfly.
    if (zero) {
      const uint32_t dc = Dequant(coef[c], table[c]);
      for (int r = 0; r < 8; ++r) w[r * 8 + c] = dc;
      continue;
    }
    for (int r = 0; r < 8; ++r) w[r * 8 + c] = Dequant(coef[r * 8 + c], table[r * 8 + c]);
    Butterfly(w + c, 8);
  }
  for (int r = 0; r < 8; ++r) {
    Butterfly(w + r * 8, 1);
    for (int c = 0; c < 8; ++c) w[r * 8 + c] = static_cast<uint32_t>(Final(w[r * 8 + c]));
  }
}

void PutPlain(const int16_t* coef, const uint32_t* table, uint8_t* dst, uint32_t pitch) {
  uint32_t w[64];
  Results(coef, table, w);
  for (int r = 0; r < 8; ++r, dst += pitch)
    for (int c = 0; c < 8; ++c) dst[c] = static_cast<uint8_t>(w[r * 8 + c]);
}

void PutDoubledPlain(const int16_t* coef, const uint32_t* table, uint8_t* dst, uint32_t pitch) {
  uint32_t w[64];
  Results(coef, table, w);
  for (int r = 0; r < 8; ++r, dst += 2 * pitch)
    for (int c = 0; c < 8; ++c) {
      const uint8_t v = static_cast<uint8_t>(w[r * 8 + c]);
      // Each result fills a 2x2 square, so dst moves two rows per result row.
      dst[2 * c] = dst[2 * c + 1] = dst[pitch + 2 * c] = dst[pitch + 2 * c + 1] = v;
    }
}

void AddPlain(const int16_t* coef, uint32_t q, uint8_t* dst, uint32_t dstPitch, const uint8_t* src,
              uint32_t srcPitch) {
  uint32_t w[64];
  // The quantiser index is masked to 0 to 15 before it picks the inter table.
  Results(coef, VexaDequantTables[kVexaQuantInter][q & 15], w);
  for (int r = 0; r < 8; ++r, dst += dstPitch, src += srcPitch)
    for (int c = 0; c < 8; ++c) dst[c] = static_cast<uint8_t>(src[c] + w[r * 8 + c]);
}

}  // namespace

void VexaIdctResults(const int16_t coef[64], const uint32_t table[64], int32_t out[64]) {
  uint32_t w[64];
  Results(coef, table, w);
  // These are the rounded words, before any truncation to bytes.
  for (int i = 0; i < 64; ++i) out[i] = static_cast<int32_t>(w[i]);
}

void VexaIdctPut(const int16_t coef[64], const uint32_t table[64], uint8_t* dst, uint32_t pitch) {
  PutPlain(coef, table, dst, pitch);
}

void VexaIdctPutDoubled(const int16_t coef[64], const uint32_t table[64], uint8_t* dst,
                        uint32_t pitch) {
  PutDoubledPlain(coef, table, dst, pitch);
}

void VexaIdctAdd(const int16_t coef[64], uint32_t q, uint8_t* dst, uint32_t dstPitch,
                 const uint8_t* src, uint32_t srcPitch) {
  AddPlain(coef, q, dst, dstPitch, src, srcPitch);
}

const VexaIdctFunctions VexaIdctPlain = {PutPlain, PutDoubledPlain, AddPlain};

const VexaIdctFunctions& VexaIdctSelect(uint32_t enabledFeatures) {
  if ((enabledFeatures & kVexaFeatureSSE2) && VexaIdctSse2) return *VexaIdctSse2;
  return VexaIdctPlain;
}
