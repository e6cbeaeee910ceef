/*
 * Vector form of the index scan for x86. Blocks of sixteen words, taken four at a time, give the
 * order, key and peak results, and VexaIndexSumsPlain handles the remaining words before both are
 * combined. On other processors the entry point returns false.
 */
#include "decoder/container/index_scan.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

namespace {

// One block of four words: order, key marks and the running maximum p.
__attribute__((target("sse2"))) inline void Step(const uint32_t* at, size_t fps, __m128i bias,
                                                 __m128i& good, __m128i& keys, __m128i& p) {
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + fps));
  // Adding the bias to both sides turns the signed compare into an unsigned one; a lane stays all
  // ones only while n is above w.
  good = _mm_and_si128(good, _mm_cmpgt_epi32(_mm_xor_si128(n, bias), _mm_xor_si128(w, bias)));
  keys = _mm_and_si128(keys, w);
  // d and p are kept biased, so the signed greater-than picks the unsigned larger difference, and
  // the blend keeps it.
  const __m128i d = _mm_xor_si128(_mm_sub_epi32(a, w), bias);
  const __m128i g = _mm_cmpgt_epi32(d, p);
  p = _mm_or_si128(_mm_and_si128(g, d), _mm_andnot_si128(g, p));
}

// Unsigned comparisons as signed ones of biased words; four running maxima
// so that the loop is not held up by one dependency chain.
__attribute__((target("sse2"))) void Sums(const uint32_t* index, size_t count, size_t runs,
                                          size_t fps, VexaIndexSums* sums) {
  const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
  __m128i good = _mm_set1_epi32(-1), keys = _mm_set1_epi32(-1);
  __m128i p0 = bias, p1 = bias, p2 = bias, p3 = bias;  // biased 0
  size_t i = 0;
  // Only whole blocks of 16 within runs are done here; fewer than 16 runs leave everything to the
  // plain tail.
  for (; i + 16 <= runs; i += 16) {
    Step(index + i, fps, bias, good, keys, p0);
    Step(index + i + 4, fps, bias, good, keys, p1);
    Step(index + i + 8, fps, bias, good, keys, p2);
    Step(index + i + 12, fps, bias, good, keys, p3);
  }
  alignas(16) uint32_t g[4], k[4], q[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(g), good);
  _mm_store_si128(reinterpret_cast<__m128i*>(k), keys);
  _mm_store_si128(reinterpret_cast<__m128i*>(q), p0);
  _mm_store_si128(reinterpret_cast<__m128i*>(q + 4), p1);
  _mm_store_si128(reinterpret_cast<__m128i*>(q + 8), p2);
  _mm_store_si128(reinterpret_cast<__m128i*>(q + 12), p3);
  uint32_t bad = 0, key = 1, peak = 0;
  for (int j = 0; j < 4; ++j) {
    // A lane that ever failed the order check is no longer all ones.
    bad |= g[j] != 0xFFFFFFFFu;
    key &= k[j];
  }
  for (uint32_t v : q) {
    // Removes the bias; the starting value turns back into 0.
    const uint32_t x = v ^ 0x80000000u;
    peak = x > peak ? x : peak;
  }
  // The rest, word by word.
  VexaIndexSums tail;
  // The tail starts at i with runs - i and count - i left, so its order check still reaches word
  // count.
  VexaIndexSumsPlain(index + i, count - i, runs - i, fps, &tail);
  sums->bad = bad | tail.bad;
  // & 1 keeps only the mark bit, matching the plain version's 0 or 1.
  sums->keys = key & tail.keys & 1;
  sums->peak = tail.peak > peak ? tail.peak : peak;
}

}  // namespace

bool VexaIndexSumsSse2(const uint32_t* index, size_t count, size_t runs, size_t fps,
                       VexaIndexSums* sums) {
  Sums(index, count, runs, fps, sums);
  return true;
}

#else

// No vector version here; sums is left untouched.
bool VexaIndexSumsSse2(const uint32_t*, size_t, size_t, size_t, VexaIndexSums*) {
  return false;
}

#endif
