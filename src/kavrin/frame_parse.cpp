// Splitting a frame into its palette record, sound chunks and video bits, the
// end-of-stream rule, and the palette record.
#include <cstring>

#include "kavrin/kavin.h"

namespace {

// Stretches a 6-bit component to 8 bits by repeating its top two bits below it: 63 gives 252 | 3 =
// 255, 32 gives 128 | 2 = 130, and 0 stays 0.
inline uint8_t Widen(uint32_t c) {
  c &= 63;
  return static_cast<uint8_t>(c << 2 | c >> 4);
}

inline uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// Copies read from a snapshot of the palette as it stood before the record, so entries this record
// has already replaced do not feed later copies; kept entries stay as they were.
void KavinApplyPaletteRecord(uint8_t palette[256][3], const uint8_t* record, uint32_t bytes) {
  uint8_t old[256][3];
  std::memcpy(old, palette, sizeof old);
  uint32_t i = 0, at = 1;  // the entries follow the length byte
  while (i < 256 && at < bytes) {
    const uint32_t b = record[at];
    if (b & 0x80) {  // keep
      i += (b & 0x7F) + 1;
      at += 1;
    } else if (b & 0x40) {  // copy from the old palette
      if (at + 1 >= bytes) break;
      const uint32_t s = record[at + 1];
      uint32_t n = (b & 0x3F) + 1;
      // Both the destination and the source stop at entry 255, but i still moves by n: at i = 250,
      // s = 10, n = 20, six entries are copied and i becomes 270, which ends the loop.
      const uint32_t room = 256 - (i > s ? i : s);
      const uint32_t k = n < room ? n : room;
      std::memcpy(palette[i], old[s], 3 * k);
      i += n;
      at += 2;
    } else {  // a new colour of three 6-bit components
      if (at + 2 >= bytes) break;
      palette[i][0] = Widen(b);
      palette[i][1] = Widen(record[at + 1]);
      palette[i][2] = Widen(record[at + 2]);
      i += 1;
      at += 3;
    }
  }
}

void KavinParseFrame(KavinMovie* m) {
  if (!m) return;
  const uint32_t count = m->header.frameCount;
  if (m->currentFrame >= count) {
    const bool ring = m->header.flags & 1;
    // With count = 10 and a ring frame, frame 10 (the ring frame) stays and 11 becomes 1; without
    // a ring frame, 10 becomes 0.
    if (!ring || m->currentFrame > count) m->currentFrame = ring ? 1 : 0;
    KavinSeekCurrentFrame(m);
  }
  if (m->readError) return;  // the frame is not there
  const uint8_t* p = m->frameData;
  const uint8_t* end = p + m->currentFrameSize;
  const uint32_t type = m->frameTypes[m->currentFrame];
  m->frameDamaged = false;
  m->paletteRecord = nullptr;
  for (auto& c : m->chunks) c = nullptr;
  if (type & 1) {
    const uint32_t bytes = p < end ? 4u * *p : 0;
    if (bytes == 0 || bytes > static_cast<uint64_t>(end - p)) {
      m->frameDamaged = true;
    } else {
      m->paletteRecord = p;
      p += bytes;
    }
  }
  // The first bad length stops the walk and leaves the later chunks null.
  for (uint32_t t = 0; t < kKavinTracks && !m->frameDamaged; ++t) {
    if (!(type & (2u << t))) continue;
    const uint32_t length = end - p >= 4 ? Word(p) : 0;
    if (length < 4 || length > static_cast<uint64_t>(end - p)) {
      m->frameDamaged = true;
      break;
    }
    m->chunks[t] = p;
    p += length;
  }
  if (m->frameDamaged) p = end;
  m->videoBits = p;
  m->videoOffset = static_cast<uint32_t>(p - m->frameData);
  if (m->paletteRecord) {
    KavinApplyPaletteRecord(m->palette, m->paletteRecord, 4u * *m->paletteRecord);
    m->paletteChanged = m->lastPaletteFrame != static_cast<int32_t>(m->currentFrame);
  } else {
    m->paletteChanged = 0;
  }
}
