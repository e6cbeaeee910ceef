// Checks a fast kernel (an SSE2 version, or a fast algorithm) against its
// plain twin byte for byte: random trials on a seeded generator, and every
// destination inside guard bytes, so a write past either end shows as a
// difference from the guard fill.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace vexatest {

constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuardFill = 0xCD;

// n bytes with kGuardBytes of kGuardFill on each side. The n bytes start
// misalign bytes past a 16-byte boundary (the vector kernels meet rows at
// every alignment) and are filled with fill.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t n, size_t misalign = 0, uint8_t fill = kGuardFill)
      : bytes_(n + 2 * kGuardBytes + 16 + misalign % 16, kGuardFill), n_(n) {
    const auto base = reinterpret_cast<uintptr_t>(bytes_.data()) + kGuardBytes;
    start_ = kGuardBytes + ((16 - base % 16) % 16) + misalign % 16;
    for (size_t i = 0; i < n; ++i) bytes_[start_ + i] = fill;
  }
  uint8_t* data() { return bytes_.data() + start_; }
  const uint8_t* data() const { return bytes_.data() + start_; }
  template <typename T>
  T* as() {
    return reinterpret_cast<T*>(data());
  }
  size_t size() const { return n_; }
  // Every byte outside the n bytes still holds the guard fill.
  ::testing::AssertionResult GuardsIntact() const {
    for (size_t i = 0; i < bytes_.size(); ++i) {
      if (i >= start_ && i < start_ + n_) continue;
      if (bytes_[i] != kGuardFill)
        return ::testing::AssertionFailure()
               << "guard byte " << (i < start_ ? "before" : "after") << " the buffer, at offset "
               << static_cast<long long>(i) - static_cast<long long>(start_) << ", is "
               << int(bytes_[i]);
    }
    return ::testing::AssertionSuccess();
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t n_;
  size_t start_;
};

// count values of T in a guarded buffer whose start is aligned for T but not
// to 16 bytes, so a kernel that relies on more alignment than T's shows.
template <typename T>
class Guarded : public GuardedBuffer {
 public:
  explicit Guarded(size_t count)
      : GuardedBuffer(count * sizeof(T), alignof(T) % 16), count_(count) {}
  T* data() { return as<T>(); }
  const T* data() const { return reinterpret_cast<const T*>(GuardedBuffer::data()); }
  T& operator[](size_t i) { return data()[i]; }
  size_t size() const { return count_; }

 private:
  size_t count_;
};

// n bytes of a and b are equal; else the first difference is named.
inline ::testing::AssertionResult SameBytes(const void* a, const void* b, size_t n) {
  const auto* p = static_cast<const uint8_t*>(a);
  const auto* q = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < n; ++i)
    if (p[i] != q[i])
      return ::testing::AssertionFailure()
             << "byte " << i << " of " << n << ": " << int(p[i]) << " against " << int(q[i]);
  return ::testing::AssertionSuccess();
}

// Two guarded buffers hold the same bytes and both kept their guards.
inline ::testing::AssertionResult SameBytes(const GuardedBuffer& plain,
                                            const GuardedBuffer& vector) {
  if (plain.size() != vector.size())
    return ::testing::AssertionFailure() << "sizes " << plain.size() << " and " << vector.size();
  if (auto r = plain.GuardsIntact(); !r) return r << " (plain)";
  if (auto r = vector.GuardsIntact(); !r) return r << " (vector)";
  return SameBytes(plain.data(), vector.data(), plain.size());
}

// Runs plain(dest) and vector(dest) into twin guarded destinations of n bytes
// (starting misalign bytes past a 16-byte boundary, filled alike) and compares
// them, guards included.
template <typename Plain, typename Vector>
::testing::AssertionResult PlainEqualsVector(size_t n, size_t misalign, Plain&& plain,
                                             Vector&& vector) {
  GuardedBuffer a(n, misalign), b(n, misalign);
  plain(a.data());
  vector(b.data());
  return SameBytes(a, b);
}

// Random bytes, from the generator.
inline void FillRandom(std::mt19937& rng, uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// trial(rng, t) for t from 0 to count - 1 on one generator seeded with seed;
// each failure names its trial, and the first fatal one ends the run.
template <typename Trial>
void RandomTrials(uint32_t seed, int count, Trial&& trial) {
  std::mt19937 rng(seed);
  for (int t = 0; t < count; ++t) {
    SCOPED_TRACE(::testing::Message() << "trial " << t << " of seed " << seed);
    trial(rng, t);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace vexatest
