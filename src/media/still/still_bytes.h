// The bytes of a still-image file as our own header checks read them: a
// file read through a window (the Windows build checks a file before its
// codec opens it) or bytes already in memory (the native readers').
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace vexa::still {

class StillBytes {
 public:
  StillBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The file's bytes; Size() is 0 when it cannot be opened.
  explicit StillBytes(const char* name);
  ~StillBytes();
  StillBytes(const StillBytes&) = delete;
  StillBytes& operator=(const StillBytes&) = delete;

  uint64_t Size() const { return size_; }
  // n bytes at `at`; false when they pass the end.
  bool Read(uint64_t at, uint8_t* to, size_t n);
  // The byte at `at`, or -1 past the end.
  int Byte(uint64_t at) {
    if (at >= size_) return -1;
    if (data_) return data_[at];
    if (at < windowAt_ || at >= windowAt_ + window_.size()) Fill(at);
    return at - windowAt_ < window_.size() ? window_[size_t(at - windowAt_)] : -1;
  }
  uint32_t Be16(uint64_t at) { return uint32_t(Byte(at) & 0xFF) << 8 | (Byte(at + 1) & 0xFF); }
  uint32_t Le16(uint64_t at) { return uint32_t(Byte(at + 1) & 0xFF) << 8 | (Byte(at) & 0xFF); }

 private:
  void Fill(uint64_t at);

  const uint8_t* data_ = nullptr;
  FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t windowAt_ = 0;
  std::vector<uint8_t> window_;
};

}  // namespace vexa::still
