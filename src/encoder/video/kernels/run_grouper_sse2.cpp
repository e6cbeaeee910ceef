// The SSE2 run grouper: the spreads of a run start for all 16 lengths as a
// running minimum and maximum over 16 values (four shifted steps), and the
// end of a run as the first length whose spread passes the tolerance, found
// with one compare. The medians are the plain ones. The scan choice costs
// every neighbouring pair of the block once (rows of eight at a time, for
// the four directions the scans step in) and sums each scan's 63 steps from
// that table.
#include "encoder/video/kernels/run_grouper.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

#include "decoder/video/tables.h"

namespace {

// Each byte i becomes the least (greatest) of bytes 0 .. i.
inline __m128i RunningMin(__m128i x) {
  const __m128i ones = _mm_set1_epi8(-1);
  x = _mm_min_epu8(x, _mm_or_si128(_mm_slli_si128(x, 1), _mm_srli_si128(ones, 15)));
  x = _mm_min_epu8(x, _mm_or_si128(_mm_slli_si128(x, 2), _mm_srli_si128(ones, 14)));
  x = _mm_min_epu8(x, _mm_or_si128(_mm_slli_si128(x, 4), _mm_srli_si128(ones, 12)));
  return _mm_min_epu8(x, _mm_or_si128(_mm_slli_si128(x, 8), _mm_srli_si128(ones, 8)));
}

inline __m128i RunningMax(__m128i x) {
  x = _mm_max_epu8(x, _mm_slli_si128(x, 1));
  x = _mm_max_epu8(x, _mm_slli_si128(x, 2));
  x = _mm_max_epu8(x, _mm_slli_si128(x, 4));
  return _mm_max_epu8(x, _mm_slli_si128(x, 8));
}

void InitSse2(VexaRunGrouper* g, const uint8_t* scanned) {
  std::memcpy(g->values, scanned, 64);
  std::memset(g->values + 64, scanned[63], 16);
  for (uint32_t p = 0; p < 64; ++p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g->values + p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g->spread[p]),
                     _mm_sub_epi8(RunningMax(x), RunningMin(x)));
  }
  std::memset(g->sortedCount, 0, sizeof g->sortedCount);
}

// Runs of one or two values need no sorting.
inline uint32_t ShortMedian(VexaRunGrouper* g, uint32_t p, uint32_t len) {
  if (len == 1) return g->values[p];
  if (len == 2) return (uint32_t{g->values[p]} + g->values[p + 1]) >> 1;
  return g->Median(p, len);
}

uint32_t GroupSse2(VexaRunGrouper* g, uint32_t t, uint8_t* out) {
  const __m128i tolerance = _mm_set1_epi8(static_cast<char>(t));
  const __m128i zero = _mm_setzero_si128();
  alignas(16) uint8_t grouped[80];  // each run is stored as 16 bytes of its median
  uint32_t next = 256;
  for (uint32_t p = 0; p < 64;) {
    if (p == 63 || g->spread[p][1] > t) {  // a run of one value
      if (p < 63 && g->spread[p][1] < next) next = g->spread[p][1];
      grouped[p] = g->values[p];
      ++p;
      continue;
    }
    const uint32_t cap = 64 - p < 16 ? 64 - p : 16;
    // Bit i set where spread[p][i] passes t; the run ends at the first i >= 1.
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g->spread[p]));
    const uint32_t within = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(row, tolerance), zero)));
    const uint32_t past = ~within & 0xFFFEu;
    uint32_t len = past ? static_cast<uint32_t>(__builtin_ctz(past)) : 16;
    if (len >= cap) {
      len = cap;
    } else if (g->spread[p][len] < next) {
      next = g->spread[p][len];
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(grouped + p),
                     _mm_set1_epi8(static_cast<char>(ShortMedian(g, p, len))));
    p += len;
  }
  std::memcpy(out, grouped, 64);
  return next;
}

// Where each step of each scan finds its cost: 64 places per direction (the
// lower position of the pair: right, down, down right, down left), then the
// pairs of the few steps that jump.
struct ScanSteps {
  static constexpr uint32_t kDirections = 256, kMaxJumps = 64;
  uint16_t at[16][63];
  uint8_t jumpFrom[kMaxJumps], jumpTo[kMaxJumps];
  uint32_t jumps = 0;
  bool usable = true;
  ScanSteps() {
    for (uint32_t s = 0; s < 16; ++s)
      for (uint32_t k = 1; k < 64; ++k) {
        const uint32_t a = VexaRunScans[s][k - 1], b = VexaRunScans[s][k];
        const uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
        const int rows = static_cast<int>(hi / 8) - static_cast<int>(lo / 8);
        const int columns = static_cast<int>(hi % 8) - static_cast<int>(lo % 8);
        int direction = -1;
        if (rows == 0 && columns == 1) direction = 0;
        if (rows == 1 && columns == 0) direction = 1;
        if (rows == 1 && columns == 1) direction = 2;
        if (rows == 1 && columns == -1) direction = 3;
        if (direction >= 0) {
          at[s][k - 1] = static_cast<uint16_t>(64 * direction + lo);
          continue;
        }
        uint32_t j = 0;
        while (j < jumps && (jumpFrom[j] != lo || jumpTo[j] != hi)) ++j;
        if (j == kMaxJumps) {  // the scans have far fewer jumps than room for them
          usable = false;
          return;
        }
        if (j == jumps) {
          jumpFrom[jumps] = static_cast<uint8_t>(lo);
          jumpTo[jumps++] = static_cast<uint8_t>(hi);
        }
        at[s][k - 1] = static_cast<uint16_t>(kDirections + j);
      }
  }
};

// d^2 + (d != 0) per 16-bit lane, as an unsigned 16-bit value (at most 65026).
inline __m128i StepCost(__m128i a, __m128i b) {
  const __m128i d = _mm_sub_epi16(a, b);
  return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(d, d), _mm_set1_epi16(1)),
                       _mm_cmpeq_epi16(d, _mm_setzero_si128()));
}

uint32_t ChooseScanSse2(const uint8_t* H) {
  static const ScanSteps steps;
  if (!steps.usable) return VexaChooseRunScan(H);
  alignas(16) uint16_t cost[ScanSteps::kDirections + ScanSteps::kMaxJumps];
  __m128i r[8];
  for (int y = 0; y < 8; ++y)
    r[y] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(H + 8 * y)),
                             _mm_setzero_si128());
  __m128i* out = reinterpret_cast<__m128i*>(cost);
  for (int y = 0; y < 8; ++y) {
    // Lanes past the block's edge hold costs no scan looks up.
    _mm_store_si128(out + y, StepCost(r[y], _mm_srli_si128(r[y], 2)));
    if (y == 7) continue;
    _mm_store_si128(out + 8 + y, StepCost(r[y], r[y + 1]));
    _mm_store_si128(out + 16 + y, StepCost(r[y], _mm_srli_si128(r[y + 1], 2)));
    _mm_store_si128(out + 24 + y, StepCost(r[y], _mm_slli_si128(r[y + 1], 2)));
  }
  for (uint32_t j = 0; j < steps.jumps; ++j) {
    const int d = static_cast<int>(H[steps.jumpFrom[j]]) - H[steps.jumpTo[j]];
    cost[ScanSteps::kDirections + j] = static_cast<uint16_t>(d * d + (d != 0));
  }
  uint32_t best = 0, bestCost = 0xFFFFFFFFu;
  for (uint32_t s = 0; s < 16; ++s) {
    uint32_t sum = 1;
#pragma GCC unroll 9
    for (uint32_t k = 0; k < 63; ++k) sum += cost[steps.at[s][k]];
    if (sum < bestCost) {
      bestCost = sum;
      best = s;
    }
  }
  return best;
}

// The run cost from a mask of equal neighbours (bit k: values k and k + 1
// are equal): an equal run is the set bits from its start, a stretch of
// unequal neighbours ends before the next set bit; each found with one count
// of zeros instead of a walk over its values.
uint32_t RunCostSse2(const uint8_t* v, uint32_t r2, uint32_t r7) {
  __m128i a[4];
  for (int r = 0; r < 4; ++r) a[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 16 * r));
  uint64_t equal = 0;
  for (int r = 0; r < 4; ++r) {
    const __m128i next = r < 3 ? _mm_or_si128(_mm_srli_si128(a[r], 1), _mm_slli_si128(a[r + 1], 15))
                               : _mm_srli_si128(a[r], 1);
    equal |=
        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a[r], next))))
        << (16 * r);
  }
  equal &= ~(uint64_t{1} << 63);  // no value follows the last
  uint32_t cost = 0, p = 0;
  while (p + 1 < 64) {
    uint32_t len;
    if ((equal >> p) & 1) {
      len = 1 + static_cast<uint32_t>(__builtin_ctzll(~(equal >> p)));
      if (len > 16) len = 16;
      cost += r2;
    } else {
      // Ends at 15 values, at position 63, or before the first equal pair
      // after its start.
      uint32_t last = p + 15 < 63 ? p + 15 : 63;
      const uint64_t after = equal & (~uint64_t{0} << (p + 1));
      if (after) {
        const uint32_t stop = static_cast<uint32_t>(__builtin_ctzll(after)) - 1;
        if (stop < last) last = stop;
      }
      len = last - p + 1;
      cost += r2 * len;
    }
    cost += r7 + 256;
    p += len;
  }
  if (p == 63) cost += r2;
  return cost;
}

const VexaRunGrouperFunctions kSse2 = {InitSse2, GroupSse2, ChooseScanSse2, RunCostSse2};

}  // namespace

const VexaRunGrouperFunctions* const VexaRunGrouperSse2 = &kSse2;
#else
const VexaRunGrouperFunctions* const VexaRunGrouperSse2 = nullptr;
#endif
