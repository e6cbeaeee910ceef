/*
 * Gives the header checks random access to a file's bytes. The constructor takes the size by
 * seeking to the end, Byte refills a 64 KiB window at the requested offset when that offset lies
 * outside the current window, and Read copies straight from memory or byte by byte through that
 * window. A file that cannot be opened, or is empty, has size 0, so Byte returns -1 everywhere.
 */
#include "media/still/still_bytes.h"

#include <cstring>

namespace vexa::still {
namespace {

constexpr size_t kWindowBytes = 65536;

bool Seek(FILE* f, uint64_t at) {
  if (at > uint64_t(INT64_MAX)) return false;
#if defined(_WIN32)
  return _fseeki64(f, int64_t(at), SEEK_SET) == 0;
#else
  return fseeko(f, off_t(at), SEEK_SET) == 0;
#endif
}

}  // namespace

StillBytes::StillBytes(const char* name) : file_(name ? std::fopen(name, "rb") : nullptr) {
  if (!file_) return;
#if defined(_WIN32)
  const int64_t end = _fseeki64(file_, 0, SEEK_END) == 0 ? _ftelli64(file_) : -1;
#else
  const int64_t end = fseeko(file_, 0, SEEK_END) == 0 ? ftello(file_) : -1;
#endif
  size_ = end > 0 ? uint64_t(end) : 0;
}

StillBytes::~StillBytes() {
  if (file_) std::fclose(file_);
}

void StillBytes::Fill(uint64_t at) {
  window_.resize(kWindowBytes);
  windowAt_ = at;
  const size_t got =
      file_ && Seek(file_, at) ? std::fread(window_.data(), 1, window_.size(), file_) : 0;
  window_.resize(got);
}

bool StillBytes::Read(uint64_t at, uint8_t* to, size_t n) {
  // Compared as n > size_ - at, so at + n cannot wrap; a read that ends exactly at the end passes.
  if (at > size_ || n > size_ - at) return false;
  if (data_) {
    std::memcpy(to, data_ + at, n);
    return true;
  }
  for (size_t i = 0; i < n; ++i) {
    const int b = Byte(at + i);
    if (b < 0) return false;
    to[i] = uint8_t(b);
  }
  return true;
}

}  // namespace vexa::still
