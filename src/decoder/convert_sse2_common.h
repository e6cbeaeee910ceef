// Shared by the SSE2 row files only (each is compiled with -msse2; nothing
// here may reach a file compiled without it, so every function is static).
// The vector colour arithmetic: 16-bit lanes with 4 fraction bits,
//   y = (Y*64 * 19081) >> 16, u = (U*16 * 26640) >> 16, q = (V*32 * 26640) >> 16,
//   R = y + 2q, G = y - u - q, B = y + 5u,
// the channel's word (bias plus dither) added with signed saturation, then
// 0x7000 subtracted with saturation at 0: a 12-bit value per channel.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "decoder/convert_rows.h"

namespace {

struct MmxRgb {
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

// One pixel; odd selects the odd half of each packed dither word.
static inline MmxRgb MmxPixel(const VexaRowContext* ctx, int Y, int U, int V, int odd) {
  int y = (Y * 64 * 19081) >> 16;
  int u = (U * 16 * 26640) >> 16;
  int q = (V * 32 * 26640) >> 16;
  int sh = odd ? 16 : 0;
  int wr = int16_t(uint32_t(ctx->dither[0][0]) >> sh);
  int wg = int16_t(uint32_t(ctx->dither[1][0]) >> sh);
  int wb = int16_t(uint32_t(ctx->dither[2][0]) >> sh);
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
static inline void MmxGroup(const VexaRowContext* ctx, const uint8_t* luma, const uint8_t* v4,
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
  R = _mm_subs_epu16(_mm_adds_epi16(r, _mm_set1_epi32(ctx->dither[0][0])), off);
  G = _mm_subs_epu16(_mm_adds_epi16(g, _mm_set1_epi32(ctx->dither[1][0])), off);
  B = _mm_subs_epu16(_mm_adds_epi16(b, _mm_set1_epi32(ctx->dither[2][0])), off);
}

// The row walk of the vector converters: below 8 pixels as the plain walk;
// from 8 on, (8 - x) & 7 pixels to align x, then groups of 8, and the pixels
// after the last group are left for a further call.
template <class Lone, class Pair, class Group>
static inline uint32_t WalkRowSse2(VexaRowContext* ctx, uint32_t n, uint32_t x, Lone lone,
                                   Pair pair, Group group) {
  auto scalar = [&](uint32_t k, uint32_t sx) -> uint32_t {
    if (k == 0) return 0;
    uint32_t left = 0;
    if (k != 1 && ((k ^ sx) & 1)) {
      --k;
      left = 1;
    }
    if (sx & 1) {
      lone(ctx, 1);
      ++ctx->chroma1;
      ++ctx->chroma2;
      --k;
    }
    for (; k >= 2; k -= 2) {
      pair(ctx);
      ++ctx->chroma1;
      ++ctx->chroma2;
    }
    if (k) {
      lone(ctx, 0);
      ++ctx->chroma1;
      ++ctx->chroma2;
    }
    return left;
  };
  if (n < 8) return scalar(n, x);
  uint32_t a = (8 - x) & 7;
  if (a) {
    scalar(a, x);
    n -= a;
  }
  for (; n >= 8; n -= 8) {
    group(ctx);
    ctx->chroma1 += 4;
    ctx->chroma2 += 4;
  }
  return n;
}

}  // namespace
