// The sound frame format (VexaAudioFrame), shared by the sound decoder and the
// sound encoder: the track parameters that follow from rate, channels and
// kind, the constant tables, the 29-bit float, the bit packing (least
// significant bit first into little-endian 32-bit words), the coefficient run
// coding, the output scaling and the overlap cross-fade.
//
// A frame: [DCT kind: 2 bits 0], then for each transform coefficient 0 and 1
// as VexaFloat29, one scale byte per band, coefficients 2 .. N-1 run-coded in
// groups of eight; then zero bits up to the next 32-bit boundary.
#pragma once
#include <cstddef>
#include <cstdint>

// Flag bit 0 of the codec's open functions: 1 = DCT kind, 0 = real-DFT kind.
constexpr uint32_t kVexaAudioDCTKind = 1;

constexpr int kVexaBandEdgeCount = 25;
constexpr int kVexaBandScaleCount = 96;
constexpr int kVexaMaxBands = 25;
constexpr int kVexaMaxTransformLength = 4096;

extern const uint32_t VexaBandEdges[kVexaBandEdgeCount];  // Hz
extern const float VexaBandScales[kVexaBandScaleCount];   // 10^(0.0664 i) in single precision
extern const uint8_t VexaRunLengths[16];                  // groups of 8 coefficients

// Everything that follows from a track's rate R, channels C and kind.
struct VexaAudioParams {
  uint32_t frameLength;         // L, samples per channel per frame
  uint32_t transformLength;     // N
  uint32_t transformsPerFrame;  // T
  uint32_t effectiveRate;       // R' = R (DCT) or R x C (real DFT)
  uint32_t halfRate;            // H = (R' + 1) / 2
  uint32_t frameBytes;          // F = 2 x L x C
  uint32_t overlapBytes;        // V = F / 16
  uint32_t bandCount;           // B, edges below H
};

// Fills p; false (p untouched) when the rate is 0 or the channel count is not
// 1 or 2.
bool VexaAudioParamsFor(uint32_t rate, uint32_t channels, uint32_t flags, VexaAudioParams* p);

// The most 16-bit bytes coded bytes of one track can decode to: every coded
// frame takes at least two words (its two leading floats) and gives one frame
// less its overlap. A packet's decoded count above it cannot be.
uint64_t VexaAudioMostDecoded(const VexaAudioParams& p, uint64_t codedBytes);

// Band starts s[0 .. B] in spectral bins: s[i] = edge[i] x (N/2) / H, s[B] = N/2.
// The decoder raises a start of 0 to 1 (raiseZero); the encoder keeps it.
void VexaAudioBandStarts(const VexaAudioParams& p, bool raiseZero, uint32_t* starts);

// The scale of a scale index byte (above 95 reads as 95).
inline float VexaBandScale(uint32_t index) {
  return VexaBandScales[index > 95 ? 95 : index];
}

// VexaFloat29: bits 0-4 exponent e (0-23), 5-27 mantissa m, 28 sign;
// value = m x 2^(e - 23).
uint32_t VexaFloat29Encode(float x);
// False for an exponent of 24 to 31 (never written; the value is then 0).
bool VexaFloat29Decode(uint32_t field, float* value);

// Bit writer over a bounded buffer of 32-bit words. Bits past the capacity are
// dropped and mark the writer as overflowed. Apart from the video writer (same
// word layout): its count is of the words stored, the frame's size, where the
// video writer counts dropped words too.
struct VexaAudioBitWriter {
  uint8_t* out;
  uint32_t capacityWords;
  uint32_t words;    // whole words written
  uint64_t pending;  // bits not yet written, lowest first
  uint32_t count;    // number of pending bits (< 32 between calls)
  bool overflow;
};
void VexaAudioBitWriterStart(VexaAudioBitWriter* bw, void* out, uint32_t capacityBytes);
// Appends the low `bits` bits of value (bits <= 32).
void VexaAudioPutBits(VexaAudioBitWriter* bw, uint32_t value, uint32_t bits);
// Pads with zero bits to the next word; returns the bytes written.
uint32_t VexaAudioBitWriterFinish(VexaAudioBitWriter* bw);

// Bit reader over [begin, end): reads whole words only, never at or past end.
// Apart from the video reader (same word layout): its end rule differs, and
// the word it stops before is where the next frame starts.
struct VexaAudioBitReader {
  const uint8_t* next;  // next word to load
  uint32_t wordsLeft;   // words from next that lie before end
  uint64_t held;        // loaded bits not yet taken, lowest first
  uint32_t count;       // number of held bits
  bool exhausted;       // a field needed a word at or past end
};
void VexaAudioBitReaderStart(VexaAudioBitReader* br, const uint8_t* begin, const uint8_t* end);
// Takes `bits` bits (<= 32). When the input runs out the reader is marked
// exhausted and returns 0.
inline uint32_t VexaAudioGetBits(VexaAudioBitReader* br, uint32_t bits) {
  if (br->count < bits) {
    if (br->wordsLeft == 0) {
      br->exhausted = true;
      br->count = 0;
      br->held = 0;
      return 0;
    }
    const uint8_t* p = br->next;
    uint32_t word =
        uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    br->held |= uint64_t{word} << br->count;
    br->count += 32;
    br->next += 4;
    br->wordsLeft--;
  }
  uint32_t v = static_cast<uint32_t>(br->held & ((uint64_t{1} << bits) - 1));
  br->held >>= bits;
  br->count -= bits;
  return v;
}

// Width of a quantised value: its bit length (0 for 0).
inline uint32_t VexaBitLength(uint32_t v) {
  uint32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Writes coefficients 2 .. count+1 of one transform (q[0 .. count-1], |q| <=
// 32767) in runs: per group of eight the width is its largest bit length;
// from each group the longest VexaRunLengths entry whose (remaining) groups
// share the width is taken, else a single group.
void VexaAudioWriteRuns(VexaAudioBitWriter* bw, const int32_t* q, uint32_t count);

// One sample: v rounded to nearest (ties to even), clipped to 16 bits.
int16_t VexaAudioToSample(float v);

// Blends the first m samples of out with the held tail of the previous frame:
// out[i] = floor((held[i] (m - i) + out[i] i) / m); m is a power of two.
void VexaAudioCrossFade(const int16_t* held, int16_t* out, uint32_t m);
