// Closing a stdio stream that was written: the last flush is checked on its
// own, as a C runtime may report a failed flush (a full disk) only through
// the stream's error mark and still return 0 from fclose.
#pragma once
#include <cstdio>

namespace plat {

// Flushes, checks and closes f; false when any of its bytes may not have been
// written.
inline bool CloseWrittenStream(std::FILE* f) {
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  return std::fclose(f) == 0 && flushed;
}

}  // namespace plat
