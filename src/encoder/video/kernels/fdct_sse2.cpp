// The SSE2 forward DCT and quantiser: the same arithmetic as the plain
// versions, four rows (or columns) per register, so the results are
// identical value for value.
#include "encoder/video/kernels/fdct.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// (x * C) >> 11 as the 64-bit product gives it, for |x| < 2^26: with
// x = h * 2048 + l, 0 <= l < 2048, the result is h * C + ((l * C) >> 11),
// both products 16 x 16 bits (madd against C in the low half of each lane).
template <int C>
inline __m128i Mul(__m128i x) {
  const __m128i c = _mm_set1_epi32(C);
  const __m128i h = _mm_srai_epi32(x, 11);
  const __m128i l = _mm_and_si128(x, _mm_set1_epi32(2047));
  return _mm_add_epi32(_mm_madd_epi16(h, c), _mm_srli_epi32(_mm_madd_epi16(l, c), 11));
}

// The row pass on samples (not yet times 256): every product there is of a
// multiple of 256, so (256 s * C) >> 11 = (s * C) >> 3 with s below 2^15, one
// 16 x 16-bit product; sums and differences are scaled by 256 where they
// meet a product.
template <int C>
inline __m128i MulRow(__m128i s) {
  return _mm_srai_epi32(_mm_madd_epi16(s, _mm_set1_epi32(C)), 3);
}

inline __m128i Scale(__m128i s) {
  return _mm_slli_epi32(s, 8);
}

inline void AanRow(__m128i* x) {
  const __m128i tmp0 = _mm_add_epi32(x[0], x[7]), tmp7 = _mm_sub_epi32(x[0], x[7]);
  const __m128i tmp1 = _mm_add_epi32(x[1], x[6]), tmp6 = _mm_sub_epi32(x[1], x[6]);
  const __m128i tmp2 = _mm_add_epi32(x[2], x[5]), tmp5 = _mm_sub_epi32(x[2], x[5]);
  const __m128i tmp3 = _mm_add_epi32(x[3], x[4]), tmp4 = _mm_sub_epi32(x[3], x[4]);
  const __m128i tmp10 = _mm_add_epi32(tmp0, tmp3), tmp13 = _mm_sub_epi32(tmp0, tmp3);
  const __m128i tmp11 = _mm_add_epi32(tmp1, tmp2), tmp12 = _mm_sub_epi32(tmp1, tmp2);
  const __m128i z1 = MulRow<1448>(_mm_add_epi32(tmp12, tmp13));
  const __m128i t13 = Scale(tmp13), t7 = Scale(tmp7);
  x[0] = Scale(_mm_add_epi32(tmp10, tmp11));
  x[4] = Scale(_mm_sub_epi32(tmp10, tmp11));
  x[2] = _mm_add_epi32(t13, z1);
  x[6] = _mm_sub_epi32(t13, z1);
  const __m128i s10 = _mm_add_epi32(tmp4, tmp5), s11 = _mm_add_epi32(tmp5, tmp6);
  const __m128i s12 = _mm_add_epi32(tmp6, tmp7);
  const __m128i z5 = MulRow<784>(_mm_sub_epi32(s10, s12));
  const __m128i z2 = _mm_add_epi32(z5, MulRow<1108>(s10));
  const __m128i z4 = _mm_add_epi32(z5, MulRow<2676>(s12));
  const __m128i z3 = MulRow<1448>(s11);
  const __m128i z11 = _mm_add_epi32(t7, z3), z13 = _mm_sub_epi32(t7, z3);
  x[5] = _mm_add_epi32(z13, z2);
  x[3] = _mm_sub_epi32(z13, z2);
  x[1] = _mm_add_epi32(z11, z4);
  x[7] = _mm_sub_epi32(z11, z4);
}

inline void Aan(__m128i* x) {
  const __m128i tmp0 = _mm_add_epi32(x[0], x[7]), tmp7 = _mm_sub_epi32(x[0], x[7]);
  const __m128i tmp1 = _mm_add_epi32(x[1], x[6]), tmp6 = _mm_sub_epi32(x[1], x[6]);
  const __m128i tmp2 = _mm_add_epi32(x[2], x[5]), tmp5 = _mm_sub_epi32(x[2], x[5]);
  const __m128i tmp3 = _mm_add_epi32(x[3], x[4]), tmp4 = _mm_sub_epi32(x[3], x[4]);
  const __m128i tmp10 = _mm_add_epi32(tmp0, tmp3), tmp13 = _mm_sub_epi32(tmp0, tmp3);
  const __m128i tmp11 = _mm_add_epi32(tmp1, tmp2), tmp12 = _mm_sub_epi32(tmp1, tmp2);
  const __m128i z1 = Mul<1448>(_mm_add_epi32(tmp12, tmp13));
  x[0] = _mm_add_epi32(tmp10, tmp11);
  x[4] = _mm_sub_epi32(tmp10, tmp11);
  x[2] = _mm_add_epi32(tmp13, z1);
  x[6] = _mm_sub_epi32(tmp13, z1);
  const __m128i s10 = _mm_add_epi32(tmp4, tmp5), s11 = _mm_add_epi32(tmp5, tmp6);
  const __m128i s12 = _mm_add_epi32(tmp6, tmp7);
  const __m128i z5 = Mul<784>(_mm_sub_epi32(s10, s12));
  const __m128i z2 = _mm_add_epi32(z5, Mul<1108>(s10));
  const __m128i z4 = _mm_add_epi32(z5, Mul<2676>(s12));
  const __m128i z3 = Mul<1448>(s11);
  const __m128i z11 = _mm_add_epi32(tmp7, z3), z13 = _mm_sub_epi32(tmp7, z3);
  x[5] = _mm_add_epi32(z13, z2);
  x[3] = _mm_sub_epi32(z13, z2);
  x[1] = _mm_add_epi32(z11, z4);
  x[7] = _mm_sub_epi32(z11, z4);
}

inline void Transpose4(__m128i* a0, __m128i* a1, __m128i* a2, __m128i* a3) {
  const __m128i t0 = _mm_unpacklo_epi32(*a0, *a1), t1 = _mm_unpacklo_epi32(*a2, *a3);
  const __m128i t2 = _mm_unpackhi_epi32(*a0, *a1), t3 = _mm_unpackhi_epi32(*a2, *a3);
  *a0 = _mm_unpacklo_epi64(t0, t1);
  *a1 = _mm_unpackhi_epi64(t0, t1);
  *a2 = _mm_unpacklo_epi64(t2, t3);
  *a3 = _mm_unpackhi_epi64(t2, t3);
}

// rows: eight rows of eight 16-bit samples. Rows first, then columns.
void Transform(const __m128i* a, int32_t* out) {
  // Transpose 8x8 16-bit: t[c] holds column c (rows 0 to 7).
  const __m128i b0 = _mm_unpacklo_epi16(a[0], a[1]), b1 = _mm_unpackhi_epi16(a[0], a[1]);
  const __m128i b2 = _mm_unpacklo_epi16(a[2], a[3]), b3 = _mm_unpackhi_epi16(a[2], a[3]);
  const __m128i b4 = _mm_unpacklo_epi16(a[4], a[5]), b5 = _mm_unpackhi_epi16(a[4], a[5]);
  const __m128i b6 = _mm_unpacklo_epi16(a[6], a[7]), b7 = _mm_unpackhi_epi16(a[6], a[7]);
  const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2);
  const __m128i c2 = _mm_unpacklo_epi32(b1, b3), c3 = _mm_unpackhi_epi32(b1, b3);
  const __m128i c4 = _mm_unpacklo_epi32(b4, b6), c5 = _mm_unpackhi_epi32(b4, b6);
  const __m128i c6 = _mm_unpacklo_epi32(b5, b7), c7 = _mm_unpackhi_epi32(b5, b7);
  const __m128i t[8] = {_mm_unpacklo_epi64(c0, c4), _mm_unpackhi_epi64(c0, c4),
                        _mm_unpacklo_epi64(c1, c5), _mm_unpackhi_epi64(c1, c5),
                        _mm_unpacklo_epi64(c2, c6), _mm_unpackhi_epi64(c2, c6),
                        _mm_unpacklo_epi64(c3, c7), _mm_unpackhi_epi64(c3, c7)};
  // Row pass: lanes are rows 0-3 (lo) and 4-7 (hi), the samples sign-extended.
  __m128i lo[8], hi[8];
  for (int c = 0; c < 8; ++c) {
    lo[c] = _mm_srai_epi32(_mm_unpacklo_epi16(t[c], t[c]), 16);
    hi[c] = _mm_srai_epi32(_mm_unpackhi_epi16(t[c], t[c]), 16);
  }
  AanRow(lo);
  AanRow(hi);
  // Back to lanes by column: n[r] holds row r's results for columns 0-3
  // (left) and 4-7 (right).
  Transpose4(&lo[0], &lo[1], &lo[2], &lo[3]);
  Transpose4(&hi[0], &hi[1], &hi[2], &hi[3]);
  Transpose4(&lo[4], &lo[5], &lo[6], &lo[7]);
  Transpose4(&hi[4], &hi[5], &hi[6], &hi[7]);
  __m128i left[8] = {lo[0], lo[1], lo[2], lo[3], hi[0], hi[1], hi[2], hi[3]};
  __m128i right[8] = {lo[4], lo[5], lo[6], lo[7], hi[4], hi[5], hi[6], hi[7]};
  Aan(left);
  Aan(right);
  for (int r = 0; r < 8; ++r) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), left[r]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r + 4), right[r]);
  }
}

void FdctSse2(const uint8_t* in, int32_t* out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a[8];
  for (int r = 0; r < 8; ++r)
    a[r] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 8 * r)), zero);
  Transform(a, out);
}

void FdctSignedSse2(const int8_t* in, int32_t* out) {
  __m128i a[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 8 * r));
    a[r] = _mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8);
  }
  Transform(a, out);
}

// coef = (F * Q + 2^29 - 1) >> 30 in 64 bits, kept as a signed 16-bit value.
// With F' = F + 2^31 (F with its sign bit flipped) the product is unsigned
// and F' * Q = F * Q + 2Q * 2^30, so the result is ((F' * Q + 2^29 - 1) >> 30)
// - 2Q, exactly for every 32-bit F and Q; its low 32 bits suffice.
bool QuantSse2(const uint32_t* table, int16_t* coef, const int32_t* transform) {
  const __m128i bias = _mm_set1_epi64x((1 << 29) - 1);
  const __m128i flip = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  const __m128i low = _mm_set_epi32(0, -1, 0, -1);
  __m128i ac = _mm_setzero_si128();
  for (int p = 0; p < 64; p += 8) {
    __m128i r[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i f = _mm_xor_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(transform + p + 4 * h)), flip);
      const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + p + 4 * h));
      const __m128i even = _mm_srli_epi64(_mm_add_epi64(_mm_mul_epu32(f, q), bias), 30);
      const __m128i odd = _mm_srli_epi64(
          _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(f, 32), _mm_srli_epi64(q, 32)), bias), 30);
      const __m128i v = _mm_or_si128(_mm_and_si128(even, low), _mm_slli_epi64(odd, 32));
      const __m128i s = _mm_sub_epi32(v, _mm_add_epi32(q, q));
      r[h] = _mm_srai_epi32(_mm_slli_epi32(s, 16), 16);  // kept as a signed 16-bit value
    }
    const __m128i c = _mm_packs_epi32(r[0], r[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coef + p), c);
    // Everything but the DC at position 0.
    ac = _mm_or_si128(ac, p ? c : _mm_and_si128(c, _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0)));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi16(ac, _mm_setzero_si128())) != 0xFFFF;
}

const VexaFdctFunctions kSse2 = {FdctSse2, FdctSignedSse2, QuantSse2};

}  // namespace

const VexaFdctFunctions* const VexaFdctSse2 = &kSse2;
#else
const VexaFdctFunctions* const VexaFdctSse2 = nullptr;
#endif
