// The bit reader of the older format: bytes taken least significant bit
// first into a 64-bit buffer. It never reads at or past the end it is given:
// bits beyond the end read as zeros and are counted, so a caller can tell a
// stream that ran out (Overrun) without a test on every bit. Apart from the
// Vexa readers: the older format's streams end on any byte, not on a word.
#pragma once
#include <cstdint>
#include <cstring>

namespace vexa::kavrin {

class BitReader {
 public:
  BitReader() = default;
  BitReader(const uint8_t* data, const uint8_t* end) { Start(data, end); }

  void Start(const uint8_t* data, const uint8_t* end) {
    start_ = p_ = data;
    end_ = end > data ? end : data;
    buf_ = 0;
    count_ = 0;
    zeros_ = 0;
    Refill();
  }

  // Makes at least 56 bits valid.
  inline void Refill() {
    if (end_ - p_ >= 8) {
      uint64_t v;
      std::memcpy(&v, p_, 8);  // x86 is little-endian
      buf_ |= v << count_;
      p_ += (63 - count_) >> 3;
      count_ |= 56;
    } else {
      RefillSlow();
    }
  }
  unsigned Valid() const { return count_; }
  // The next n bits (n < 33), valid only when Valid() >= n.
  uint32_t Peek(unsigned n) const { return static_cast<uint32_t>(buf_ & ((1ull << n) - 1)); }
  void Skip(unsigned n) {
    buf_ >>= n;
    count_ -= n;
  }
  uint32_t Bit() {
    if (count_ == 0) Refill();
    uint32_t b = static_cast<uint32_t>(buf_ & 1);
    buf_ >>= 1;
    --count_;
    return b;
  }
  // n bits (0 to 32), the first in bit 0.
  uint32_t Bits(unsigned n) {
    if (count_ < n) Refill();
    uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // Bits taken so far, and whether more were taken than the data holds.
  uint64_t Consumed() const { return static_cast<uint64_t>(p_ - start_) * 8 + zeros_ - count_; }
  bool Overrun() const { return Consumed() > static_cast<uint64_t>(end_ - start_) * 8; }

 private:
  void RefillSlow() {
    while (count_ <= 56) {
      if (p_ < end_)
        buf_ |= static_cast<uint64_t>(*p_++) << count_;
      else
        zeros_ += 8;
      count_ += 8;
    }
  }

  const uint8_t* start_ = nullptr;
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t buf_ = 0;
  unsigned count_ = 0;
  uint64_t zeros_ = 0;
};

}  // namespace vexa::kavrin
