// A buffer with guard bytes on both sides and a start that is aligned for T
// but not to 16 bytes, for comparing kernel versions: a kernel that reads or
// writes past its block, or relies on alignment, shows up as a changed guard
// or a sanitizer report.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

template <typename T>
class Guarded {
 public:
  static constexpr size_t kGuard = 32 + alignof(T);  // bytes on each side
  static constexpr uint8_t kFill = 0xC5;
  explicit Guarded(size_t count) : count_(count), bytes_(count * sizeof(T) + 2 * kGuard, kFill) {}
  T* data() { return reinterpret_cast<T*>(bytes_.data() + kGuard); }
  const T* data() const { return reinterpret_cast<const T*>(bytes_.data() + kGuard); }
  T& operator[](size_t i) { return data()[i]; }
  size_t size() const { return count_; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (bytes_[i] != kFill || bytes_[bytes_.size() - 1 - i] != kFill) return false;
    return true;
  }

 private:
  size_t count_;
  std::vector<uint8_t> bytes_;
};
