// Kavrin compression of one chunk: per channel, closed-loop differences
// against the reconstructed previous sample, masked where the reconstruction
// stays within the error threshold, each byte lane coded by its own
// HuffEncoder.
#include <cstdlib>

#include "media/csfile/csfile.h"
#include "utility/huff_encoder.h"
#include "utility/qel_file.h"

namespace vexa::csfile {
namespace {

// One channel's walk. Samples are read in their own domain (unsigned 8-bit,
// signed 16-bit) so that the error test never passes a wrapped value.
template <int kBytes>
struct Lane {
  static constexpr uint32_t kWrap = kBytes == 2 ? 0xFFFF : 0xFF;
  static int32_t Value(uint32_t raw) {
    return kBytes == 2 ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw);
  }
  static uint32_t Sample(const uint8_t* p) { return kBytes == 2 ? (p[0] | p[1] << 8) : p[0]; }
  // The difference chosen for sample s after the reconstruction p.
  static uint32_t Choose(uint32_t p, uint32_t s, uint32_t mask, uint32_t threshold) {
    const uint32_t exact = (s - p) & kWrap;
    const uint32_t masked = exact & mask;
    const int32_t error = Value((p + masked) & kWrap) - Value(s);
    return static_cast<uint32_t>(std::abs(error)) > threshold ? exact : masked;
  }
};

template <int kBytes, int kChannels>
bool Compress(CSFile* c, const uint8_t* pcm, uint32_t n) {
  using L = Lane<kBytes>;
  constexpr uint32_t block = kBytes * kChannels;
  const uint32_t frames = n / block;
  constexpr int kUsed = kBytes * kChannels;
  HuffEncoder** e = c->huff;
  const uint32_t mask = c->differenceMask, threshold = c->errorThreshold;
  for (int i = 0; i < kUsed; ++i) HuffInitStats(e[i]);
  for (int ch = 0; ch < kChannels; ++ch) {
    uint32_t p = L::Sample(pcm + ch * kBytes);
    for (uint32_t f = 1; f < frames; ++f) {
      const uint32_t s = L::Sample(pcm + f * block + ch * kBytes);
      const uint32_t d = L::Choose(p, s, mask, threshold);
      HuffAddStat(e[ch * kBytes], d & 0xFF);
      if (kBytes == 2) HuffAddStat(e[ch * kBytes + 1], d >> 8);
      p = (p + d) & L::kWrap;
    }
  }
  QELFile* out = c->output;
  QELFilePutBits(out, 1u | (kChannels == 2 ? 2u : 0u) | (kBytes == 2 ? 4u : 0u), 3);
  bool treesWritten = true;
  for (int i = 0; i < kUsed; ++i)
    if (HuffStartEncode(e[i]) < 0) treesWritten = false;
  for (int i = block - 1; i >= 0; --i) QELFilePut8(out, pcm[i]);
  uint32_t prev[kChannels];
  for (int ch = 0; ch < kChannels; ++ch) prev[ch] = L::Sample(pcm + ch * kBytes);
  for (uint32_t f = 1; f < frames; ++f) {
    for (int ch = 0; ch < kChannels; ++ch) {
      const uint32_t s = L::Sample(pcm + f * block + ch * kBytes);
      const uint32_t d = L::Choose(prev[ch], s, mask, threshold);
      HuffEncode(e[ch * kBytes], d & 0xFF);
      if (kBytes == 2) HuffEncode(e[ch * kBytes + 1], d >> 8);
      prev[ch] = (prev[ch] + d) & L::kWrap;
    }
  }
  QELFileByteAlign(out);
  return treesWritten;
}

}  // namespace

bool CompressKavrin(CSFile* c, const uint8_t* pcm, uint32_t n, uint32_t bits, uint32_t channels) {
  if (bits == 16) return channels == 2 ? Compress<2, 2>(c, pcm, n) : Compress<2, 1>(c, pcm, n);
  return channels == 2 ? Compress<1, 2>(c, pcm, n) : Compress<1, 1>(c, pcm, n);
}

}  // namespace vexa::csfile
