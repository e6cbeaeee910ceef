// Kavrin compression of one chunk: per channel, closed-loop differences
// against the reconstructed previous sample, masked where the reconstruction
// stays within the error threshold, each byte lane coded by its own
// HuffEncoder.
#include <cstdlib>

#include "media/csfile/csfile.h"
#include "utility/huffman/huff_encoder.h"
#include "utility/qel_file/qel_file.h"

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

// Writes codes least significant bit first, as QELFilePutBits does, whole
// bytes at a time: it takes over the file's partial byte and hands the last
// partial byte back.
class CodeWriter {
 public:
  explicit CodeWriter(QELFile* f) : f_(f) {
    if (f_->mode == vexa::qelfile::kModeWrite && f_->bitCount) {
      bits_ = f_->bitByte & ((1u << f_->bitCount) - 1);
      count_ = f_->bitCount;
      f_->bitCount = 0;
      f_->bitByte = 0;
    }
  }
  ~CodeWriter() {
    Flush();
    if (count_) QELFilePutBits(f_, static_cast<uint32_t>(bits_), count_);
  }
  void Put(const HuffEncoder* e, uint32_t symbol) {
    const uint32_t length = e->lengths[symbol];
    if (length > vexa::huff::kMaxCodeBits) return;  // no code: nothing is written
    bits_ |= static_cast<uint64_t>(e->codes[symbol] & ((1u << length) - 1)) << count_;
    count_ += length;
    while (count_ >= 8) {
      bytes_[used_++] = static_cast<uint8_t>(bits_);
      bits_ >>= 8;
      count_ -= 8;
    }
    if (used_ > sizeof bytes_ - 8) Flush();
  }

 private:
  void Flush() {
    if (used_) QELFilePut(f_, bytes_, used_);
    used_ = 0;
  }
  QELFile* f_;
  uint64_t bits_ = 0;
  uint32_t count_ = 0;
  uint32_t used_ = 0;
  uint8_t bytes_[4096];
};

template <int kBytes, int kChannels>
bool Compress(CSFile* c, const uint8_t* pcm, uint32_t n, bool plain) {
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
  if (plain) {  // the reference: one HuffEncode per code
    for (uint32_t f = 1; f < frames; ++f) {
      for (int ch = 0; ch < kChannels; ++ch) {
        const uint32_t s = L::Sample(pcm + f * block + ch * kBytes);
        const uint32_t d = L::Choose(prev[ch], s, mask, threshold);
        HuffEncode(e[ch * kBytes], d & 0xFF);
        if (kBytes == 2) HuffEncode(e[ch * kBytes + 1], d >> 8);
        prev[ch] = (prev[ch] + d) & L::kWrap;
      }
    }
  } else {
    // The codes HuffEncode would write, bit for bit.
    CodeWriter writer(out);
    for (uint32_t f = 1; f < frames; ++f) {
      for (int ch = 0; ch < kChannels; ++ch) {
        const uint32_t s = L::Sample(pcm + f * block + ch * kBytes);
        const uint32_t d = L::Choose(prev[ch], s, mask, threshold);
        writer.Put(e[ch * kBytes], d & 0xFF);
        if (kBytes == 2) writer.Put(e[ch * kBytes + 1], d >> 8);
        prev[ch] = (prev[ch] + d) & L::kWrap;
      }
    }
  }
  QELFileByteAlign(out);
  return treesWritten;
}

}  // namespace

bool CompressKavrin(CSFile* c, const uint8_t* pcm, uint32_t n, uint32_t bits, uint32_t channels,
                    bool plain) {
  if (bits == 16)
    return channels == 2 ? Compress<2, 2>(c, pcm, n, plain) : Compress<2, 1>(c, pcm, n, plain);
  return channels == 2 ? Compress<1, 2>(c, pcm, n, plain) : Compress<1, 1>(c, pcm, n, plain);
}

}  // namespace vexa::csfile
