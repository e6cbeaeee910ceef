// The decoder of Kavrin-compressed sound chunks.
#include "kavrin/audio_chunk.h"

#include <cstddef>

namespace vexa::kavrin {

uint32_t KavinDecodeAudioChunk(const uint8_t* bits, const uint8_t* end, uint32_t count,
                               KavinAudioWork* work, uint8_t* ringStart, uint8_t* ringEnd,
                               uint8_t* writePosition) {
  if (!bits || !work || !ringStart || ringEnd <= ringStart || writePosition < ringStart ||
      writePosition >= ringEnd)
    return 0;
  BitReader in(bits, end);
  if (!in.Bit()) return 0;  // the chunk holds nothing
  const bool stereo = in.Bit(), wide = in.Bit();
  const uint32_t trees = (stereo ? 2u : 1u) * (wide ? 2u : 1u);  // = bytes per sample frame
  bool present[4] = {false, false, false, false};
  for (uint32_t t = 0; t < trees; ++t) {
    present[t] = in.Bit();
    if (present[t] && KavinReadByteTree(in, work->trees[t], kByteTreeWords) < 0) return 0;
  }
  const uint64_t ringBytes = static_cast<uint64_t>(ringEnd - ringStart);
  uint64_t frames = count / trees;
  if (frames > ringBytes / trees) frames = ringBytes / trees;
  if (frames == 0 || in.Overrun()) return 0;

  // The raw first frame: its bytes in reverse memory order.
  uint8_t frame[4];
  for (uint32_t b = trees; b-- > 0;) frame[b] = static_cast<uint8_t>(in.Bits(8));
  if (in.Overrun()) return 0;
  uint8_t* p = writePosition;
  auto store = [&] {
    if (ringEnd - p < static_cast<ptrdiff_t>(trees)) p = ringStart;
    for (uint32_t b = 0; b < trees; ++b) p[b] = frame[b];
    p += trees;
    if (p == ringEnd) p = ringStart;
  };
  store();
  uint64_t done = 1;
  for (uint32_t t = 0; t < trees; ++t)
    if (!present[t]) return static_cast<uint32_t>(done * trees);  // nothing to add
  for (; done < frames; ++done) {
    // Tree order is byte order: low then high byte of each channel, left first.
    for (uint32_t b = 0; b < trees; ++b) {
      const uint32_t d = KavinWalkByteTree(in, work->trees[b]);
      const uint32_t sum = frame[b] + d;
      frame[b] = static_cast<uint8_t>(sum);
      if (wide && !(b & 1) && sum > 255) ++frame[b + 1];  // the low byte's carry
    }
    if (in.Overrun()) break;
    store();
  }
  return static_cast<uint32_t>(done * trees);
}

}  // namespace vexa::kavrin
