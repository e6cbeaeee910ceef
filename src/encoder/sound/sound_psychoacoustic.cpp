// The sound encoder's psychoacoustic model and scale search.
#include <cmath>

#include "encoder/sound/sound_encoder.h"

namespace {

// Spreading of masking over band distance (masked - masking), -3 .. +7.
constexpr int kSpreadLow = -3;
// Index d = masked band - masking band + 3; entry 3 (weight 1) is a band's effect on itself,
// entries 4..10 spread upward, 0..2 downward.
constexpr float kSpread[11] = {3.8e-6f,    0.0010497f, 0.1347701f, 1.0f,    0.07875f, 0.0146941f,
                               0.0052495f, 0.0005273f, 5.07e-5f,   4.8e-6f, 4.0e-7f};

}  // namespace

void VexaAudioPsychoacoustic(const VexaAudioEncoder* e, float* x, float* history, uint32_t level,
                             float* ratio) {
  const uint32_t bins = e->transformLength / 2;
  const uint32_t bands = e->bandCount;
  const uint32_t* s = e->bandStarts;
  float* r1 = history;
  float* p1 = history + bins;
  float* r2 = history + 2 * bins;
  float* p2 = history + 3 * bins;

  x[0] = 1.0f;  // bin 0 counts with power 1 and phase 0
  x[1] = 0.0f;
  float energy[kVexaMaxBands], tonal[kVexaMaxBands];
  for (uint32_t b = 0; b < bands; ++b) {
    float sumE = 0, sumR = 0, sumRT = 0;
    for (uint32_t k = s[b]; k < s[b + 1]; ++k) {
      float re = x[2 * k], im = x[2 * k + 1];
      float p = re * re + im * im;
      float phase = 0;
      // Powers at or below 0.0005 are raised to it and get phase 0.
      if (p <= 0.0005f)
        p = 0.0005f;
      else
        phase = std::atan2(-im, re);
      if (k == 0) phase = 0;
      sumE += p;
      float r = std::sqrt(p);
      // Magnitude and phase predicted linearly from the two previous frames, before the history
      // shifts by one.
      float rp = 2 * r1[k] - r2[k];
      float pp = 2 * p1[k] - p2[k];
      r2[k] = r1[k];
      p2[k] = p1[k];
      r1[k] = r;
      p1[k] = phase;
      float u = 0.5f;
      float denom = std::fabs(rp) + r;
      // Unpredictability u stays 0.5 when the magnitudes are small (sum below 2.5) or u falls
      // outside 0.05..0.5.
      if (denom >= 2.5f) {
        float dr = rp - r, dp = pp - phase;
        u = std::sqrt(dr * dr + dp * dp) / denom;
        if (u > 0.5f || u < 0.05f) u = 0.5f;
      }
      // Tonality from u: u = 0.5 gives about 0.008, u = 0.05 about 1.0.
      float tb = -0.43f * std::log(u) - 0.29f;
      sumR += r;
      sumRT += r * tb;
    }
    energy[b] = sumE;
    float count = static_cast<float>(s[b + 1] - s[b]);
    // Bands with mean magnitude below 2.5 per bin count as not tonal.
    float tau = sumR < 2.5f * count || sumR <= 0 ? 0.0f : sumRT / sumR;
    tonal[b] = tau * sumE;
  }
  for (uint32_t k = 0; k < bands; ++k) {
    float se = 0, st = 0;
    for (uint32_t j = 0; j < bands; ++j) {
      int d = static_cast<int>(k) - static_cast<int>(j) - kSpreadLow;
      if (d < 0 || d >= 11) continue;
      se += energy[j] * kSpread[d];
      st += tonal[j] * kSpread[d];
    }
    float alpha = 0;
    if (se > 0.0005f) {
      alpha = st / se;
      alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
    }
    // Example real-DFT stereo (offset 24), band 2 (doubled: 48), alpha 0 adds 6: 54 dB, less 2 per
    // level, 34 at level 10; negatives become 0.
    float req = e->tonalOffset * (k < 8 ? 2.0f : 1.0f) + alpha * static_cast<float>(k + 15) +
                6.0f * (1.0f - alpha) - 2.0f * static_cast<float>(level);
    ratio[k] = req < 0 ? 0 : req;
  }
}

uint32_t VexaAudioScaleSearch(const float* x, uint32_t count, float ratio) {
  double energy = 0;
  float top = 0;
  for (uint32_t j = 0; j < count; ++j) {
    energy += static_cast<double>(x[j]) * x[j];
    float a = std::fabs(x[j]);
    top = a > top ? a : top;
  }
  uint32_t topIndex = 0;
  // Highest index up to 94 whose scale does not exceed the largest magnitude; 0 when even index
  // 1's scale is larger.
  for (uint32_t i = 94; i >= 1; --i) {
    if (top >= VexaBandScales[i]) {
      topIndex = i;
      break;
    }
  }
  // Error energy allowed by the ratio: energy 100 at 20 dB gives 1.0, with a 1e-7 margin for
  // rounding.
  const double allowed = energy / std::pow(10.0, ratio / 10.0) * (1 + 1e-7);
  uint32_t lo = 0, hi = topIndex + 2, mid = hi / 2, index = 0;
  double best = 0;
  for (;;) {
    const float scale = VexaBandScales[mid];
    const float inverse = 1.0f / scale;
    double error = 0;
    for (uint32_t j = 0; j < count; ++j) {
      float a = std::fabs(x[j]);
      float q = std::floor(a * inverse + 0.5f);
      if (q > 32767.0f) q = 32767.0f;
      double d = static_cast<double>(q * scale - a);
      error += d * d;
    }
    // A fitting scale moves the lower bound up, a failing one moves the upper bound down; among
    // fitting midpoints the one with the largest error is kept, and 0 is returned when none fits.
    if (error <= allowed) {
      if (error >= best) {
        index = mid;
        best = error;
      }
      lo = mid;
    } else {
      hi = mid;
    }
    uint32_t next = (lo + hi) / 2;
    if (next == mid) break;
    mid = next;
  }
  return index;
}
