/*
 * Reduces a trial list in place to a short ordered prefix. The hull and the staircase each move
 * the cheapest candidate to position 0, then repeatedly pick the next point from the remaining
 * entries and swap it into place. Entries that can no longer qualify are dropped by overwriting
 * them with the last entry and shrinking n. Thinning keeps evenly spaced entries of a list that is
 * already ordered. All three return the new length; entries past it are left in no set order.
 */
#include "encoder/video/rate/candidate_lists.h"

#include <utility>

namespace {

inline int32_t Signed(uint32_t v) {
  return static_cast<int32_t>(v);
}

}  // namespace

uint32_t VexaCandidateHull(VexaBlockCandidate* list, uint32_t n) {
  if (n == 0) return 0;
  // first gets the least rate, with ties going to the least distortion; dmin is the distortion the
  // hull must reach before it stops.
  uint32_t first = 0, dmin = list[0].distortion;
  for (uint32_t i = 1; i < n; ++i) {
    if (list[i].rate < list[first].rate ||
        (list[i].rate == list[first].rate && list[i].distortion < list[first].distortion))
      first = i;
    if (list[i].distortion < dmin) dmin = list[i].distortion;
  }
  std::swap(list[0], list[first]);
  uint32_t h = 1;
  while (list[h - 1].distortion != dmin && h < n) {
    const VexaBlockCandidate p = list[h - 1];
    uint32_t best = 0;
    double bestSlope = 0;
    uint32_t bestStep = 0;
    bool found = false;
    for (uint32_t i = h; i < n;) {
      const VexaBlockCandidate& q = list[i];
      // The unsigned difference is read as signed, so a candidate cheaper than p gives a negative
      // step and is dropped.
      const int32_t step = Signed(q.rate - p.rate);
      // A candidate that is not both dearer and more exact than p cannot follow p on the hull, so
      // it is removed for good.
      if (step <= 0 || q.distortion >= p.distortion) {
        list[i] = list[--n];  // the last entry takes its place and is examined next
        continue;
      }
      const double slope = static_cast<double>(Signed(p.distortion) - Signed(q.distortion)) /
                           static_cast<double>(step);
      // With p at (rate 100, distortion 500), q1 at (200, 300) has slope 2 and q2 at (300, 0) has
      // slope 2.5. So q2 is taken, and q1 is dropped in the next round because 300 >= 0.
      if (!found || slope > bestSlope ||
          (slope == bestSlope && static_cast<uint32_t>(step) < bestStep)) {
        found = true;
        best = i;
        bestSlope = slope;
        bestStep = static_cast<uint32_t>(step);
      }
      ++i;
    }
    // This is reached only when every entry after the hull was removed.
    if (!found) break;
    std::swap(list[h], list[best]);
    ++h;
  }
  return h;
}

uint32_t VexaThinCandidates(VexaBlockCandidate* list, uint32_t n, uint32_t m) {
  if (n <= m) return n;
  if (m <= 1) return m;
  // With n = 10 and m = 4 this keeps 0, 3, 6 and 9. Each source index is at least k, so it has not
  // been overwritten yet.
  for (uint32_t k = 1; k < m; ++k) list[k] = list[(k * (n - 1)) / (m - 1)];
  return m;
}

uint32_t VexaCandidateStaircase(VexaBlockCandidate* list, uint32_t n) {
  if (n == 0) return 0;
  constexpr uint32_t kRateCap = 0x100000;
  uint32_t first = n;
  for (uint32_t i = 0; i < n; ++i)
    if (list[i].rate < kRateCap &&
        (first == n || list[i].rate < list[first].rate ||
         (list[i].rate == list[first].rate && list[i].distortion < list[first].distortion)))
      first = i;
  // When no rate is below the cap, entry 0 stays as it is and the loop below finds nothing, so the
  // result is 1.
  uint32_t lastRate = kRateCap, lastDistortion = 0x7ffffff;
  if (first < n) {
    std::swap(list[0], list[first]);
    lastRate = list[0].rate;
    lastDistortion = list[0].distortion;
    // A first point with distortion 0 cannot be improved on.
    if (lastDistortion == 0) return 1;
  }
  uint32_t kept = 1;
  while (kept < n) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t next = kNone;
    for (uint32_t i = kept; i < n;) {
      const VexaBlockCandidate& q = list[i];
      // Entries with a rate equal to lastRate or a distortion equal to lastDistortion stay in the
      // list but are never chosen.
      if (q.rate < lastRate || q.distortion > lastDistortion) {
        list[i] = list[--n];
        continue;
      }
      // From (300, 900): (400, 950) is dropped, and of (500, 600) and (450, 700) the cheaper,
      // (450, 700), comes next.
      if (q.rate > lastRate && q.distortion < lastDistortion && q.rate < kRateCap &&
          (next == kNone || q.rate < list[next].rate ||
           (q.rate == list[next].rate && q.distortion < list[next].distortion)))
        next = i;
      ++i;
    }
    if (next == kNone) break;
    std::swap(list[kept], list[next]);
    lastRate = list[kept].rate;
    lastDistortion = list[kept].distortion;
    ++kept;
    if (lastDistortion == 0) break;
  }
  return kept;
}
