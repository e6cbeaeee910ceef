// The SSE2 forms of the inverse DCT: the same 32-bit wrapping arithmetic as
// the plain forms, four columns (or rows) per register, so the results are
// identical sample for sample.
#include "decoder/video/idct.h"

#if defined(__SSE2__)
#define VEXA_IDCT_SSE2 1
#include <emmintrin.h>

#include <cstring>

#include "decoder/video/quant.h"

namespace {

// Low 32 bits of a * b per lane.
inline __m128i MulLo(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// (x * c) >> 11 per lane, the product wrapping in 32 bits, for 0 < c < 32768:
// x * c = low(x) * c + (high(x) * c << 16).
template <int kC>
inline __m128i MulC(__m128i x) {
  const __m128i c = _mm_set1_epi16(kC);
  const __m128i lo = _mm_mullo_epi16(x, c);
  const __m128i hi = _mm_mulhi_epu16(x, c);
  return _mm_add_epi32(lo, _mm_slli_epi32(hi, 16));
}

inline void Butterfly(__m128i* x) {
  const __m128i t10 = _mm_add_epi32(x[0], x[4]), t11 = _mm_sub_epi32(x[0], x[4]);
  const __m128i t13 = _mm_add_epi32(x[2], x[6]);
  const __m128i t12 = _mm_sub_epi32(_mm_srai_epi32(MulC<2896>(_mm_sub_epi32(x[2], x[6])), 11), t13);
  const __m128i e0 = _mm_add_epi32(t10, t13), e3 = _mm_sub_epi32(t10, t13);
  const __m128i e1 = _mm_add_epi32(t11, t12), e2 = _mm_sub_epi32(t11, t12);
  const __m128i z13 = _mm_add_epi32(x[5], x[3]), z10 = _mm_sub_epi32(x[5], x[3]);
  const __m128i z11 = _mm_add_epi32(x[1], x[7]), z12 = _mm_sub_epi32(x[1], x[7]);
  const __m128i o7 = _mm_add_epi32(z11, z13);
  const __m128i z5 = _mm_srai_epi32(MulC<3784>(_mm_add_epi32(z10, z12)), 11);
  // The product with -5352 is the negated product with 5352, wrapped, then shifted.
  const __m128i m6 = _mm_srai_epi32(_mm_sub_epi32(_mm_setzero_si128(), MulC<5352>(z10)), 11);
  const __m128i o6 = _mm_sub_epi32(_mm_add_epi32(m6, z5), o7);
  const __m128i o5 = _mm_sub_epi32(_mm_srai_epi32(MulC<2896>(_mm_sub_epi32(z11, z13)), 11), o6);
  const __m128i o4 = _mm_add_epi32(_mm_sub_epi32(_mm_srai_epi32(MulC<2217>(z12), 11), z5), o5);
  x[0] = _mm_add_epi32(e0, o7);
  x[1] = _mm_add_epi32(e1, o6);
  x[2] = _mm_add_epi32(e2, o5);
  x[3] = _mm_sub_epi32(e3, o4);
  x[4] = _mm_add_epi32(e3, o4);
  x[5] = _mm_sub_epi32(e2, o5);
  x[6] = _mm_sub_epi32(e1, o6);
  x[7] = _mm_sub_epi32(e0, o7);
}

// The butterfly when x[4] .. x[7] are 0: the same operations with those terms
// dropped (a product of 0 is 0; the product of -x3 with -5352 is x3 times 5352).
inline void ButterflyLow(__m128i* x) {
  const __m128i t12 = _mm_sub_epi32(_mm_srai_epi32(MulC<2896>(x[2]), 11), x[2]);
  const __m128i e0 = _mm_add_epi32(x[0], x[2]), e3 = _mm_sub_epi32(x[0], x[2]);
  const __m128i e1 = _mm_add_epi32(x[0], t12), e2 = _mm_sub_epi32(x[0], t12);
  const __m128i o7 = _mm_add_epi32(x[1], x[3]);
  const __m128i z5 = _mm_srai_epi32(MulC<3784>(_mm_sub_epi32(x[1], x[3])), 11);
  const __m128i m6 = _mm_srai_epi32(MulC<5352>(x[3]), 11);
  const __m128i o6 = _mm_sub_epi32(_mm_add_epi32(m6, z5), o7);
  const __m128i o5 = _mm_sub_epi32(_mm_srai_epi32(MulC<2896>(_mm_sub_epi32(x[1], x[3])), 11), o6);
  const __m128i o4 = _mm_add_epi32(_mm_sub_epi32(_mm_srai_epi32(MulC<2217>(x[1]), 11), z5), o5);
  x[0] = _mm_add_epi32(e0, o7);
  x[1] = _mm_add_epi32(e1, o6);
  x[2] = _mm_add_epi32(e2, o5);
  x[3] = _mm_sub_epi32(e3, o4);
  x[4] = _mm_add_epi32(e3, o4);
  x[5] = _mm_sub_epi32(e2, o5);
  x[6] = _mm_sub_epi32(e1, o6);
  x[7] = _mm_sub_epi32(e0, o7);
}

inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
  const __m128i t2 = _mm_unpacklo_epi32(c, d), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t2);
  b = _mm_unpackhi_epi64(t0, t2);
  c = _mm_unpacklo_epi64(t1, t3);
  d = _mm_unpackhi_epi64(t1, t3);
}

// m[h][r]: half h (columns 4h..4h+3) of row r. Transposed in place.
inline void Transpose8(__m128i m[2][8]) {
  Transpose4(m[0][0], m[0][1], m[0][2], m[0][3]);
  Transpose4(m[0][4], m[0][5], m[0][6], m[0][7]);
  Transpose4(m[1][0], m[1][1], m[1][2], m[1][3]);
  Transpose4(m[1][4], m[1][5], m[1][6], m[1][7]);
  for (int k = 0; k < 4; ++k) {  // swap the off-diagonal 4x4 blocks
    const __m128i t = m[1][k];
    m[1][k] = m[0][4 + k];
    m[0][4 + k] = t;
  }
}

// The 64 results as bytes (modulo 256), row by row, for a block whose
// coefficients in columns 4 to 7 (kRightZero) or in rows 4 to 7 (kLowerZero)
// are all 0: the parts that would only carry zeros are left out.
template <bool kRightZero, bool kLowerZero>
void Transform(const int16_t* coef, const uint32_t* table, uint8_t out[64]) {
  constexpr int kRows = kLowerZero ? 4 : 8;
  __m128i m[2][8];  // m[h][r]
  for (int r = 0; r < kRows; ++r) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r));
    const __m128i* t = reinterpret_cast<const __m128i*>(table + 8 * r);
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(c, c), 16);
    m[0][r] = _mm_srai_epi32(MulLo(lo, _mm_loadu_si128(t)), 11);
    if (!kRightZero) {
      const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(c, c), 16);
      m[1][r] = _mm_srai_epi32(MulLo(hi, _mm_loadu_si128(t + 1)), 11);
    }
  }
  // Columns 0-3 (and 4-7) over rows 0-7; then m[h][c] holds column c for
  // rows 4h..4h+3, and the rows follow.
  if (kLowerZero) {
    ButterflyLow(m[0]);
    if (!kRightZero) ButterflyLow(m[1]);
  } else {
    Butterfly(m[0]);
    if (!kRightZero) Butterfly(m[1]);
  }
  if (kRightZero) {
    // Columns 4-7 are 0 in every row: only the left half is transposed.
    Transpose4(m[0][0], m[0][1], m[0][2], m[0][3]);
    Transpose4(m[0][4], m[0][5], m[0][6], m[0][7]);
    for (int k = 0; k < 4; ++k) m[1][k] = m[0][4 + k];
    ButterflyLow(m[0]);
    ButterflyLow(m[1]);
  } else {
    Transpose8(m);
    Butterfly(m[0]);
    Butterfly(m[1]);
  }
  // Each column's eight results (0 to 255) as 16-bit values, then back to
  // rows by a 16-bit transpose.
  const __m128i bias = _mm_set1_epi32(127), low = _mm_set1_epi32(255);
  __m128i col[8];
  for (int c = 0; c < 8; ++c)
    col[c] = _mm_packs_epi32(_mm_and_si128(_mm_srai_epi32(_mm_add_epi32(m[0][c], bias), 8), low),
                             _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(m[1][c], bias), 8), low));
  const __m128i a0 = _mm_unpacklo_epi16(col[0], col[1]), a1 = _mm_unpackhi_epi16(col[0], col[1]);
  const __m128i a2 = _mm_unpacklo_epi16(col[2], col[3]), a3 = _mm_unpackhi_epi16(col[2], col[3]);
  const __m128i a4 = _mm_unpacklo_epi16(col[4], col[5]), a5 = _mm_unpackhi_epi16(col[4], col[5]);
  const __m128i a6 = _mm_unpacklo_epi16(col[6], col[7]), a7 = _mm_unpackhi_epi16(col[6], col[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  // b(k) holds rows 2k and 2k + 1 for columns 0-3, b(k + 4) for columns 4-7.
  const __m128i rows[8] = {_mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4),
                           _mm_unpacklo_epi64(b1, b5), _mm_unpackhi_epi64(b1, b5),
                           _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6),
                           _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7)};
  for (int r = 0; r < 8; r += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r),
                     _mm_packus_epi16(rows[r], rows[r + 1]));
}

void Results(const int16_t* coef, const uint32_t* table, uint8_t out[64]) {
  const __m128i* c = reinterpret_cast<const __m128i*>(coef);
  const __m128i zero = _mm_setzero_si128();
  const __m128i first = _mm_loadu_si128(c);
  const __m128i next = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(c + 1), _mm_loadu_si128(c + 2)),
                                    _mm_loadu_si128(c + 3));
  const __m128i lower = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(c + 4), _mm_loadu_si128(c + 5)),
                                     _mm_or_si128(_mm_loadu_si128(c + 6), _mm_loadu_si128(c + 7)));
  const __m128i rest = _mm_or_si128(next, lower);
  const __m128i noDc = _mm_and_si128(first, _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(noDc, rest), zero)) == 0xFFFF) {
    const uint32_t d = static_cast<uint32_t>(static_cast<int32_t>(coef[0])) * table[0];
    const uint32_t dq = static_cast<uint32_t>(static_cast<int32_t>(d) >> 11);
    std::memset(out, static_cast<uint8_t>(static_cast<int32_t>(dq + 127) >> 8), 64);
    return;
  }
  const bool lowerZero = _mm_movemask_epi8(_mm_cmpeq_epi16(lower, zero)) == 0xFFFF;
  const bool rightZero =
      (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(first, rest), zero)) & 0xFF00) == 0xFF00;
  if (rightZero) {
    lowerZero ? Transform<true, true>(coef, table, out) : Transform<true, false>(coef, table, out);
  } else {
    lowerZero ? Transform<false, true>(coef, table, out)
              : Transform<false, false>(coef, table, out);
  }
}

void PutSse2(const int16_t* coef, const uint32_t* table, uint8_t* dst, uint32_t pitch) {
  alignas(16) uint8_t v[64];
  Results(coef, table, v);
  for (int r = 0; r < 8; ++r) std::memcpy(dst + r * pitch, v + 8 * r, 8);
}

void PutDoubledSse2(const int16_t* coef, const uint32_t* table, uint8_t* dst, uint32_t pitch) {
  alignas(16) uint8_t v[64];
  Results(coef, table, v);
  for (int r = 0; r < 8; ++r, dst += 2 * pitch) {
    const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 8 * r));
    const __m128i twice = _mm_unpacklo_epi8(row, row);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), twice);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + pitch), twice);
  }
}

void AddSse2(const int16_t* coef, uint32_t q, uint8_t* dst, uint32_t dstPitch, const uint8_t* src,
             uint32_t srcPitch) {
  alignas(16) uint8_t v[64];
  Results(coef, VexaDequantTables[kVexaQuantInter][q & 15], v);
  for (int r = 0; r < 8; ++r, dst += dstPitch, src += srcPitch) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
    const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 8 * r));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_add_epi8(s, d));
  }
}

const VexaIdctFunctions kSse2 = {PutSse2, PutDoubledSse2, AddSse2};

}  // namespace

const VexaIdctFunctions* const VexaIdctSse2 = &kSse2;
#else
const VexaIdctFunctions* const VexaIdctSse2 = nullptr;
#endif
