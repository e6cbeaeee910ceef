// The reductions of a block's trial list to a short list ordered from cheap
// and coarse to dear and exact: the lower convex hull (8x8 blocks), the
// staircase (16x16 areas) and the even thinning to a length cap.
#pragma once
#include <cstdint>

#include "encoder/video/rate/block_record.h"

// The lower convex hull from the cheapest candidate to the most exact one, in
// positions 0 .. h - 1; returns h. Slopes are double, distortions read as
// signed 32-bit values; ties of slope go to the smaller rate step.
uint32_t VexaCandidateHull(VexaBlockCandidate* list, uint32_t n);
// Keeps entries 0 and (k x (n - 1)) / (m - 1) for k = 1 .. m - 1 when n > m;
// returns the new length.
uint32_t VexaThinCandidates(VexaBlockCandidate* list, uint32_t n, uint32_t m);
// Points of strictly rising rate and falling distortion, each the cheapest
// that improves on the last (rates from 0x100000 up are never chosen after the
// first); stops at distortion 0. Returns the kept count.
uint32_t VexaCandidateStaircase(VexaBlockCandidate* list, uint32_t n);
