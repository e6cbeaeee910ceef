/*
 * Turns byte histograms into order-0 size estimates. The counting routines add samples, or the
 * non-zero wrapped differences against a previous plane, into a 257-entry histogram whose last
 * entry is the sample count. VexaEntropyPerSample then converts the estimated bytes into 1/256 bit
 * per counted sample. Callers that count in pieces must zero the histogram first, as the one-call
 * forms do.
 */
#include "encoder/video/rate/plane_entropy.h"

#include <cmath>

namespace {

// log2(x) from the exponent and an atanh series for the mantissa: plain IEEE
// double arithmetic, the same on every build.
double Log2(double x) {
  if (!(x > 0)) return 0;
  int e = 0;
  double m = std::frexp(x, &e);  // x = m * 2^e, 0.5 <= m < 1
  // The mantissa is rescaled to 1 <= m < 2, so z lies in [0, 1/3). There the series ln m = 2(z +
  // z^3/3 + ...) converges fast; 30 odd terms are summed.
  m *= 2;
  e -= 1;
  const double z = (m - 1) / (m + 1), z2 = z * z;
  double term = z, sum = 0;
  for (int i = 1; i < 60; i += 2) {
    sum += term / i;
    term *= z2;
  }
  return e + 2 * sum / 0.69314718055994530942;
}

}  // namespace

uint32_t VexaEntropyBytes(const uint32_t counts[257]) {
  const double total = counts[256];
  double sum = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    if (counts[i] == 0) continue;
    const double bits = Log2(total / counts[i]);
    // Each symbol's code length is capped at 32 bits.
    sum += counts[i] * (bits < 32 ? bits : 32);
  }
  return static_cast<uint32_t>(std::nearbyint(sum * 0.125));
}

uint32_t VexaEntropyPerSample(const uint32_t hist[257]) {
  if (!hist[256]) return 0;
  // Bytes times 2048 gives 1/256 bit. For example, 125 bytes over 1000 samples gives 256, one bit
  // per sample.
  return static_cast<uint32_t>(uint64_t{VexaEntropyBytes(hist)} * 2048 / hist[256]);
}

void VexaPlaneEntropyCounts(const uint8_t* plane, uint32_t bytes, uint32_t hist[257]) {
  for (uint32_t i = 0; i < bytes; ++i) ++hist[plane[i]];
  hist[256] += bytes;
}

void VexaChangedPixelCounts(const uint8_t* plane, const uint8_t* previous, uint32_t bytes,
                            uint32_t hist[257]) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    // The difference is taken modulo 256. Unchanged samples count neither in a bin nor in
    // hist[256].
    const uint8_t d = static_cast<uint8_t>(plane[i] - previous[i]);
    if (d) {
      ++hist[d];
      ++n;
    }
  }
  hist[256] += n;
}

uint32_t VexaPlaneEntropy(const uint8_t* plane, uint32_t bytes) {
  uint32_t hist[257] = {};
  VexaPlaneEntropyCounts(plane, bytes, hist);
  return VexaEntropyPerSample(hist);
}

uint32_t VexaChangedPixelEntropy(const uint8_t* plane, const uint8_t* previous, uint32_t bytes) {
  uint32_t hist[257] = {};
  VexaChangedPixelCounts(plane, previous, bytes, hist);
  return VexaEntropyPerSample(hist);
}
