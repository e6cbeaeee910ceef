// The bytes one track's chunks hold over the frames of a stream, read from
// the front of each frame that has a chunk for it, without moving the stream.
#include <cstring>

#include "kavrin/kavin.h"

namespace {

// Reads n bytes at a frame's offset into to: from memory, or from the file.
bool ReadAt(KavinMovie* m, uint64_t offset, void* to, uint32_t n) {
  if (m->flags & kKavinInMemory) {
    if (offset + n > m->frameBufferSize) return false;
    std::memcpy(to, m->frameBuffer + offset, n);
    return true;
  }
  uint32_t got = 0;
  return m->file && plat::FileSeek(m->file, static_cast<int64_t>(m->dataStart + offset)) &&
         plat::FileRead(m->file, to, n, &got) && got == n;
}

}  // namespace

uint64_t KavinTrackChunkBytes(KavinMovie* m, uint32_t track, uint32_t* largest) {
  *largest = 0;
  if (!m || track >= kKavinTracks) return 0;
  const int64_t resume = m->file ? plat::FileTell(m->file) : -1;
  uint64_t total = 0;
  // Only the frames the file holds wholly give sound.
  const uint32_t frames =
      m->wholeFrames < m->header.frameCount ? m->wholeFrames : m->header.frameCount;
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t type = m->frameTypes[i];
    if (!(type & (2u << track))) continue;
    const uint64_t start = m->frameOffsets[i], size = m->frameSizes[i] & ~3u;
    uint64_t at = 0;
    if (type & 1) {
      uint8_t length = 0;
      if (!ReadAt(m, start, &length, 1)) continue;
      at = 4u * length;
    }
    // The chunks in front of this track's, then its own; a length that runs
    // past the frame leaves the frame without sound (as its split does).
    uint32_t length = 0;
    for (uint32_t t = 0; t <= track; ++t) {
      if (!(type & (2u << t))) continue;
      if (at + 4 > size || !ReadAt(m, start + at, &length, 4) || length < 4 || length > size - at) {
        length = 0;
        break;
      }
      if (t < track) at += length;
    }
    if (length < 4) continue;
    total += length - 4;
    if (length - 4 > *largest) *largest = length - 4;
  }
  if (resume >= 0) plat::FileSeek(m->file, resume);
  return total;
}
