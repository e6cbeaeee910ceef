/*
 * Holds the sound frame format's shared pieces: track parameters derived from rate, channels and
 * kind, the band and run tables, the 29-bit float, a bounded little-endian bit writer and a
 * word-aligned bit reader, the run coding of coefficients, sample clipping and the overlap
 * cross-fade. The encoder packs floats, scale bytes and runs through VexaAudioPutBits, which emits
 * whole words through EmitWord, and closes a frame with VexaAudioBitWriterFinish. The decoder
 * reads the same bits back through VexaAudioGetBits. All state lives in the writer or reader
 * record the caller passes in.
 */
#include "decoder/sound/format.h"

#include <cmath>
#include <cstring>

const uint32_t VexaBandEdges[kVexaBandEdgeCount] = {
    0,    100,  200,  300,  400,  510,  630,  770,  920,  1080, 1270,  1480, 1720,
    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};

// 10^(0.0664 i) computed in double precision and rounded to single precision.
const float VexaBandScales[kVexaBandScaleCount] = {
    1.0f,        1.16519868f, 1.35768807f, 1.58197641f, 1.84331691f, 2.14783049f, 2.50264931f,
    2.91608381f, 3.39781713f, 3.95913219f, 4.61317587f, 5.37526655f, 6.26325369f, 7.29793501f,
    8.50354481f, 9.90831947f, 11.5451612f, 13.4524069f, 15.6747274f, 18.2641716f, 21.2813911f,
    24.7970486f, 28.8934898f, 33.6666565f, 39.2283478f, 45.7088203f, 53.2598572f, 62.0583191f,
    72.3102722f, 84.2558365f, 98.1747971f, 114.393143f, 133.290741f, 155.310211f, 180.967255f,
    210.862808f, 245.697083f, 286.285919f, 333.579987f, 388.686981f, 452.897583f, 527.715698f,
    614.893616f, 716.473267f, 834.83374f,  972.747253f, 1133.44385f, 1320.68726f, 1538.86316f,
    1793.08142f, 2089.29614f, 2434.44507f, 2836.6123f,  3305.21729f, 3851.23486f, 4487.4541f,
    5228.77539f, 6092.5625f,  7099.04639f, 8271.7998f,  9638.29004f, 11230.5234f, 13085.792f,
    15247.5479f, 17766.4238f, 20701.4141f, 24121.2598f, 28106.0625f, 32749.1484f, 38159.2656f,
    44463.125f,  51808.3789f, 60367.0547f, 70339.6172f, 81959.6328f, 95499.2578f, 111275.617f,
    129658.203f, 151077.578f, 176035.391f, 205116.219f, 239001.156f, 278483.844f, 324489.031f,
    378094.188f, 440554.875f, 513333.969f, 598136.062f, 696947.375f, 812082.188f, 946237.188f,
    1102554.38f, 1284694.88f, 1496924.88f, 1744214.88f, 2032357.0f,
};

// A run is coded as a 1 flag and a 4-bit index into this table; the table must stay in increasing
// order because VexaAudioWriteRuns stops at the first entry that is too long.
const uint8_t VexaRunLengths[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

bool VexaAudioParamsFor(uint32_t rate, uint32_t channels, uint32_t flags, VexaAudioParams* p) {
  // Capping the rate at 0x7FFFFFFF keeps rate x 2 channels within 32 bits. For example, 22050 Hz
  // mono of the real-DFT kind gives L = 1024, N = 1024, T = 1, R' = 22050, H = 11025, F = 2048, V
  // = 128 and B = 23, since the edges 0 to 9500 lie below 11025.
  if (rate == 0 || rate > 0x7FFFFFFFu || (channels != 1 && channels != 2)) return false;
  const bool dct = (flags & kVexaAudioDCTKind) != 0;
  VexaAudioParams r;
  r.frameLength = rate >= 44100 ? 2048 : rate >= 22050 ? 1024 : 512;
  r.transformLength = dct ? r.frameLength : r.frameLength * channels;
  r.transformsPerFrame = dct ? channels : 1;
  r.effectiveRate = dct ? rate : rate * channels;
  r.halfRate = static_cast<uint32_t>((uint64_t{r.effectiveRate} + 1) / 2);
  r.frameBytes = 2 * r.frameLength * channels;
  r.overlapBytes = r.frameBytes / 16;
  r.bandCount = 0;
  while (r.bandCount < kVexaBandEdgeCount && VexaBandEdges[r.bandCount] < r.halfRate) r.bandCount++;
  *p = r;
  return true;
}

uint64_t VexaAudioMostDecoded(const VexaAudioParams& p, uint64_t codedBytes) {
  // The frame count is codedBytes / 8 rounded up. For example, 20 bytes gives 3 frames, each
  // yielding F - V new bytes.
  const uint64_t frames = codedBytes / 8 + (codedBytes % 8 != 0);
  return frames * (p.frameBytes - p.overlapBytes);
}

void VexaAudioBandStarts(const VexaAudioParams& p, bool raiseZero, uint32_t* starts) {
  const uint32_t bins = p.transformLength / 2;
  for (uint32_t i = 0; i < p.bandCount; ++i) {
    // For example, with 512 bins and H = 11025, edge 100 gives 51200 / 11025 = 4. The product
    // stays within 32 bits because edges are at most 15500 and bins at most 2048.
    uint32_t s = VexaBandEdges[i] * bins / p.halfRate;
    starts[i] = (raiseZero && s == 0) ? 1 : s;
  }
  starts[p.bandCount] = bins;
}

uint32_t VexaFloat29Encode(float x) {
  double a = std::fabs(static_cast<double>(x));
  if (!(a == a)) return 0;  // NaN
  // The exponent is the bit length of the integer part, so values below 1 take e = 0. For example,
  // 3.0 gives e = 2 and m = 3 x 2^21 = 6291456, which decodes back to 3.
  uint32_t e = a >= 8388608.0 ? 23 : VexaBitLength(static_cast<uint32_t>(a));
  double m = std::nearbyint(std::ldexp(a, 23 - static_cast<int>(e)));
  // Rounding can reach 2^23, which does not fit in 23 bits, so the mantissa is clamped.
  uint32_t mant = m >= 8388607.0 ? 8388607u : static_cast<uint32_t>(m);
  uint32_t sign = x < 0 ? 1u : 0u;
  return e | mant << 5 | sign << 28;
}

bool VexaFloat29Decode(uint32_t field, float* value) {
  uint32_t e = field & 31;
  if (e >= 24) {
    *value = 0;
    return false;
  }
  float v = std::ldexp(static_cast<float>((field >> 5) & 0x7FFFFF), static_cast<int>(e) - 23);
  *value = (field >> 28) & 1 ? -v : v;
  return true;
}

namespace {

void EmitWord(VexaAudioBitWriter* bw, uint32_t word) {
  // Once the capacity is reached, further words are dropped and only counted as an overflow. Each
  // byte is stored separately, so the layout is little-endian on any host.
  if (bw->words >= bw->capacityWords) {
    bw->overflow = true;
    return;
  }
  uint8_t* p = bw->out + 4 * bw->words;
  p[0] = static_cast<uint8_t>(word);
  p[1] = static_cast<uint8_t>(word >> 8);
  p[2] = static_cast<uint8_t>(word >> 16);
  p[3] = static_cast<uint8_t>(word >> 24);
  bw->words++;
}

}  // namespace

void VexaAudioBitWriterStart(VexaAudioBitWriter* bw, void* out, uint32_t capacityBytes) {
  bw->out = static_cast<uint8_t*>(out);
  bw->capacityWords = capacityBytes / 4;
  bw->words = 0;
  bw->pending = 0;
  bw->count = 0;
  bw->overflow = false;
}

void VexaAudioPutBits(VexaAudioBitWriter* bw, uint32_t value, uint32_t bits) {
  if (bits == 0) return;
  uint64_t v = value & ((uint64_t{1} << bits) - 1);
  bw->pending |= v << bw->count;
  bw->count += bits;
  // At most one word is emitted per call: count is below 32 on entry and bits is at most 32, so
  // pending never holds more than 63 bits.
  if (bw->count >= 32) {
    EmitWord(bw, static_cast<uint32_t>(bw->pending));
    bw->pending >>= 32;
    bw->count -= 32;
  }
}

uint32_t VexaAudioBitWriterFinish(VexaAudioBitWriter* bw) {
  if (bw->count > 0) EmitWord(bw, static_cast<uint32_t>(bw->pending));
  bw->pending = 0;
  bw->count = 0;
  // The result counts stored words only; words dropped on overflow are not included.
  return 4 * bw->words;
}

void VexaAudioBitReaderStart(VexaAudioBitReader* br, const uint8_t* begin, const uint8_t* end) {
  br->next = begin;
  // Trailing bytes that do not fill a word are never read. For example, 10 bytes give 2 words.
  br->wordsLeft = end > begin ? static_cast<uint32_t>((end - begin) / 4) : 0;
  br->held = 0;
  br->count = 0;
  br->exhausted = false;
}

void VexaAudioWriteRuns(VexaAudioBitWriter* bw, const int32_t* q, uint32_t count) {
  const uint32_t groups = (count + 7) / 8;
  uint8_t width[kVexaMaxTransformLength / 8 + 1];
  uint16_t same[kVexaMaxTransformLength / 8 + 1];  // groups from g on that share g's width
  // A count too large for the width arrays writes nothing at all.
  if (groups > sizeof(width)) return;
  for (uint32_t g = 0; g < groups; ++g) {
    uint32_t top = 0;
    for (uint32_t j = 8 * g; j < 8 * g + 8 && j < count; ++j) {
      uint32_t m = static_cast<uint32_t>(q[j] < 0 ? -q[j] : q[j]);
      top = m > top ? m : top;
    }
    width[g] = static_cast<uint8_t>(VexaBitLength(top));
  }
  for (uint32_t g = groups; g-- > 0;)
    same[g] = (g + 1 < groups && width[g + 1] == width[g]) ? same[g + 1] + 1 : 1;

  for (uint32_t g = 0; g < groups;) {
    const uint32_t remaining = groups - g;
    int chosen = -1;
    for (int r = 0; r < 16; ++r) {
      uint32_t len = VexaRunLengths[r] < remaining ? VexaRunLengths[r] : remaining;
      if (len > same[g]) break;
      chosen = r;
    }
    uint32_t len = 1;
    if (chosen < 0) {
      VexaAudioPutBits(bw, 0, 1);
    } else {
      VexaAudioPutBits(bw, 1 | static_cast<uint32_t>(chosen) << 1, 5);
      len = VexaRunLengths[chosen] < remaining ? VexaRunLengths[chosen] : remaining;
    }
    const uint32_t w = width[g];
    VexaAudioPutBits(bw, w, 4);
    if (w > 0) {
      uint32_t end = 8 * (g + len) < count ? 8 * (g + len) : count;
      for (uint32_t j = 8 * g; j < end; ++j) {
        if (q[j] == 0) {
          VexaAudioPutBits(bw, 0, w);
        } else if (q[j] > 0) {
          // A non-zero value is followed by a sign bit at position w, which matches the decoder's
          // separate 1-bit read that comes after the magnitude.
          VexaAudioPutBits(bw, static_cast<uint32_t>(q[j]), w + 1);
        } else {
          VexaAudioPutBits(bw, static_cast<uint32_t>(-q[j]) | 1u << w, w + 1);
        }
      }
    }
    g += len;
  }
}

int16_t VexaAudioToSample(float v) {
  // NaN fails both range comparisons, so it reaches the v != v test. lrint rounds in the current
  // rounding mode.
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  if (v != v) return 0;
  return static_cast<int16_t>(std::lrint(v));
}

void VexaAudioCrossFade(const int16_t* held, int16_t* out, uint32_t m) {
  const int32_t mm = static_cast<int32_t>(m);
  for (int32_t i = 0; i < mm; ++i) {
    int32_t num = held[i] * (mm - i) + out[i] * i;
    int32_t q = num / mm;
    // Integer division truncates toward zero, so inexact negative quotients are lowered by one to
    // get the floor. For example, with m = 4 and i = 1, held = -3 and out = 0 give num = -9 and q
    // = -3.
    if (num % mm != 0 && num < 0) q--;
    out[i] = static_cast<int16_t>(q);
  }
}
