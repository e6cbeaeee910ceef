// The order-0 entropy estimate of a byte histogram, and the complexity
// measures of the look-ahead rate control built on it: both Shannon entropies
// in 1/256 bit per sample, computed through VexaEntropyBytes (our own
// logarithm, so every build gives the same value).
#pragma once
#include <cstdint>

// The entropy of the histogram of the plane's samples (bytes samples); 0 for
// an empty or flat plane.
uint32_t VexaPlaneEntropy(const uint8_t* plane, uint32_t bytes);
// The entropy of the histogram of the differences (sample minus previous,
// modulo 256) of the changed samples, per changed sample; 0 when nothing
// changed.
uint32_t VexaChangedPixelEntropy(const uint8_t* plane, const uint8_t* previous, uint32_t bytes);

// The same in pieces, for parts of a plane side by side: counts of bytes
// samples (or of the changed samples' differences) added into hist (hist[256]
// their number), then the entropy per counted sample of the summed counts.
void VexaPlaneEntropyCounts(const uint8_t* plane, uint32_t bytes, uint32_t hist[257]);
void VexaChangedPixelCounts(const uint8_t* plane, const uint8_t* previous, uint32_t bytes,
                            uint32_t hist[257]);
uint32_t VexaEntropyPerSample(const uint32_t hist[257]);

// Estimated bytes of an order-0 code for a 256-value histogram whose total is
// counts[256]: the sum of n * min(32, log2(total / n)) over the non-zero
// counts, divided by 8 and rounded to the nearest integer (halves to even).
// The logarithm is our own, so every build gives the same result.
uint32_t VexaEntropyBytes(const uint32_t counts[257]);
