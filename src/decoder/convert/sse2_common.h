// Shared by the SSE2 row files only (every function is static, so nothing
// here is linked into the plain versions).
// The vector colour arithmetic: 16-bit lanes with 4 fraction bits,
//   y = (Y*64 * 19081) >> 16, u = (U*16 * 26640) >> 16, q = (V*32 * 26640) >> 16,
//   R = y + 2q, G = y - u - q, B = y + 5u,
// the channel's word (bias plus dither) added with signed saturation, then
// 0x7000 subtracted with saturation at 0: a 12-bit value per channel.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "decoder/convert/rows.h"

namespace {

struct Sse2Rgb {
  int r, g, b;
};

static inline int AddsW(int a, int w) {
  int s = a + w;
  return s > 32767 ? 32767 : (s < -32768 ? -32768 : s);
}

static inline int SubusW(int a) {
  int d = (a & 0xFFFF) - 0x7000;
  return d < 0 ? 0 : d;
}

// The current row's words of the three channels: (even | odd << 16) each.
struct Sse2Words {
  int32_t packed[3];
  __m128i vec[3];
};

static inline Sse2Words WordsOf(const VexaRowContext* ctx) {
  Sse2Words w;
  for (int g = 0; g < 3; ++g) {
    w.packed[g] = ctx->dither[g][0];
    w.vec[g] = _mm_set1_epi32(ctx->dither[g][0]);
  }
  return w;
}

// One pixel; odd selects the odd half of each packed word.
static inline Sse2Rgb Sse2Pixel(const Sse2Words& w, int Y, int U, int V, int odd) {
  int y = (Y * 64 * 19081) >> 16;
  int u = (U * 16 * 26640) >> 16;
  int q = (V * 32 * 26640) >> 16;
  int sh = odd ? 16 : 0;
  int wr = int16_t(uint32_t(w.packed[0]) >> sh);
  int wg = int16_t(uint32_t(w.packed[1]) >> sh);
  int wb = int16_t(uint32_t(w.packed[2]) >> sh);
  return {SubusW(AddsW(y + 2 * q, wr)), SubusW(AddsW(y - u - q, wg)), SubusW(AddsW(y + 5 * u, wb))};
}

static inline __m128i Load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

static inline void Store4(uint8_t* p, __m128i v) {
  int32_t x = _mm_cvtsi128_si32(v);
  std::memcpy(p, &x, 4);
}

// Eight pixels (x a multiple of 8): 8 luma, 4 V and 4 U bytes.
static inline void Sse2Group(const Sse2Words& w, const uint8_t* luma, const uint8_t* v4,
                             const uint8_t* u4, __m128i& R, __m128i& G, __m128i& B) {
  const __m128i zero = _mm_setzero_si128();
  __m128i Y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma)), zero);
  __m128i U = _mm_unpacklo_epi8(Load4(u4), zero);
  __m128i V = _mm_unpacklo_epi8(Load4(v4), zero);
  U = _mm_unpacklo_epi16(U, U);
  V = _mm_unpacklo_epi16(V, V);
  __m128i y = _mm_mulhi_epi16(_mm_slli_epi16(Y, 6), _mm_set1_epi16(19081));
  __m128i u = _mm_mulhi_epi16(_mm_slli_epi16(U, 4), _mm_set1_epi16(26640));
  __m128i q = _mm_mulhi_epi16(_mm_slli_epi16(V, 5), _mm_set1_epi16(26640));
  __m128i r = _mm_add_epi16(y, _mm_add_epi16(q, q));
  __m128i g = _mm_sub_epi16(_mm_sub_epi16(y, u), q);
  __m128i b = _mm_add_epi16(y, _mm_add_epi16(_mm_slli_epi16(u, 2), u));
  const __m128i off = _mm_set1_epi16(0x7000);
  R = _mm_subs_epu16(_mm_adds_epi16(r, w.vec[0]), off);
  G = _mm_subs_epu16(_mm_adds_epi16(g, w.vec[1]), off);
  B = _mm_subs_epu16(_mm_adds_epi16(b, w.vec[2]), off);
}

// The row walk of the vector converters: below 8 pixels as the plain walk;
// from 8 on, (8 - x) & 7 pixels to align x, then groups of 8 (8 luma, 4 V and
// 4 U bytes), and the pixels after the last group are left for a further call.
// lone(y, v, u, a, d, odd), pair(y, v, u, a, d) and group(y, v, u, a, d) get
// the pointers by value; the walk keeps them in locals and advances them.
// group16 converts two groups at once (the same bytes as two group calls).
template <uint32_t kOut, bool kAlpha, class Lone, class Pair, class Group, class Group16>
static inline uint32_t WalkRowSse2(VexaRowContext* ctx, uint32_t n, uint32_t x, Lone lone,
                                   Pair pair, Group group, Group16 group16) {
  const uint8_t *y = ctx->luma, *v = ctx->chroma1, *u = ctx->chroma2, *a = ctx->alpha;
  uint8_t* d = ctx->dest;
  auto scalar = [&](uint32_t k, uint32_t sx) -> uint32_t {
    if (k == 0) return 0;
    uint32_t left = 0;
    if (k != 1 && ((k ^ sx) & 1)) {
      --k;
      left = 1;
    }
    if (sx & 1) {
      lone(y, v, u, a, d, 1);
      ++y, ++v, ++u, d += kOut;
      if (kAlpha) ++a;
      --k;
    }
    for (; k >= 2; k -= 2) {
      pair(y, v, u, a, d);
      y += 2, ++v, ++u, d += 2 * kOut;
      if (kAlpha) a += 2;
    }
    if (k) {
      lone(y, v, u, a, d, 0);
      ++y, ++v, ++u, d += kOut;
      if (kAlpha) ++a;
    }
    return left;
  };
  uint32_t left;
  if (n < 8) {
    left = scalar(n, x);
  } else {
    uint32_t lead = (8 - x) & 7;
    if (lead) {
      scalar(lead, x);
      n -= lead;
    }
    for (; n >= 16; n -= 16) {
      group16(y, v, u, a, d);
      y += 16, v += 8, u += 8, d += 16 * kOut;
      if (kAlpha) a += 16;
    }
    for (; n >= 8; n -= 8) {
      group(y, v, u, a, d);
      y += 8, v += 4, u += 4, d += 8 * kOut;
      if (kAlpha) a += 8;
    }
    left = n;
  }
  ctx->luma = y, ctx->chroma1 = v, ctx->chroma2 = u, ctx->dest = d;
  if (kAlpha) ctx->alpha = a;
  return left;
}

template <uint32_t kOut, bool kAlpha, class Lone, class Pair, class Group>
static inline uint32_t WalkRowSse2(VexaRowContext* ctx, uint32_t n, uint32_t x, Lone lone,
                                   Pair pair, Group group) {
  auto twice = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                   uint8_t* d) {
    group(y, v, u, a, d);
    group(y + 8, v + 4, u + 4, kAlpha ? a + 8 : a, d + 8 * kOut);
  };
  return WalkRowSse2<kOut, kAlpha>(ctx, n, x, lone, pair, group, twice);
}

// Sixteen pixels (x a multiple of 8): the chroma terms once per sample, then
// spread to their pixel pairs; R, G, B of pixels 0-7 in [0], 8-15 in [1].
static inline void Sse2Group16(const Sse2Words& w, const uint8_t* luma, const uint8_t* v8,
                               const uint8_t* u8, __m128i R[2], __m128i G[2], __m128i B[2]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i Y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
  __m128i U = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u8)), zero);
  __m128i V = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v8)), zero);
  const __m128i k = _mm_set1_epi16(26640);
  __m128i u = _mm_mulhi_epi16(_mm_slli_epi16(U, 4), k);
  __m128i q = _mm_mulhi_epi16(_mm_slli_epi16(V, 5), k);
  __m128i cr = _mm_add_epi16(q, q), cg = _mm_add_epi16(u, q);
  __m128i cb = _mm_add_epi16(_mm_slli_epi16(u, 2), u);
  __m128i crs[2] = {_mm_unpacklo_epi16(cr, cr), _mm_unpackhi_epi16(cr, cr)};
  __m128i cgs[2] = {_mm_unpacklo_epi16(cg, cg), _mm_unpackhi_epi16(cg, cg)};
  __m128i cbs[2] = {_mm_unpacklo_epi16(cb, cb), _mm_unpackhi_epi16(cb, cb)};
  __m128i Ys[2] = {_mm_unpacklo_epi8(Y, zero), _mm_unpackhi_epi8(Y, zero)};
  const __m128i off = _mm_set1_epi16(0x7000), ky = _mm_set1_epi16(19081);
  for (int h = 0; h < 2; ++h) {
    __m128i y = _mm_mulhi_epi16(_mm_slli_epi16(Ys[h], 6), ky);
    R[h] = _mm_subs_epu16(_mm_adds_epi16(_mm_add_epi16(y, crs[h]), w.vec[0]), off);
    G[h] = _mm_subs_epu16(_mm_adds_epi16(_mm_sub_epi16(y, cgs[h]), w.vec[1]), off);
    B[h] = _mm_subs_epu16(_mm_adds_epi16(_mm_add_epi16(y, cbs[h]), w.vec[2]), off);
  }
}

}  // namespace
