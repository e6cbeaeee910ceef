// Frame output (the output descriptor and the frame decode) and one track's
// sound of the current frame.
#include "kavrin/output.h"

#include <cstring>

#include "common/memory.h"
#include "common/timer.h"
#include "decoder/sound/decoder.h"
#include "kavrin/audio_chunk.h"
#include "kavrin/kavin.h"

using namespace vexa::kavrin;

void KavinSetOutput(KavinMovie* m, uint32_t x, uint32_t y, uint32_t pitch, uint32_t height,
                    uint8_t* buffer, uint32_t format) {
  (void)height;  // top-down output needs no row count
  (void)format;  // 8-bit indices, top row first
  if (!m) return;
  KavinOutputDesc* old = m->output;
  if (!buffer) {
    if (old) KavinFreeTracked(old, old->bytes, m);
    m->output = nullptr;
    return;
  }
  const bool interlaced = m->flags & kKavinInterlaced, doubled = m->flags & kKavinDoubledRows;
  const uint32_t width = m->header.width;
  const uint32_t rows = interlaced || doubled ? m->header.height / 2 : m->header.height;
  // The picture must lie inside the rows the caller's pitch describes.
  // Refused, the handle keeps no binding (never the old buffer's).
  if (static_cast<uint64_t>(x) + width > pitch || pitch > 0x7FFFFFFF / 2) {
    KavinSetOutput(m, 0, 0, 0, 0, nullptr, 0);
    return;
  }
  const uint32_t groups =
      static_cast<uint32_t>((static_cast<uint64_t>(width / 4) * (rows / 4) + 15) / 16);
  const uint32_t mapBytes = groups + 1;
  const uint32_t bytes = static_cast<uint32_t>(sizeof(KavinOutputDesc)) + mapBytes;
  KavinOutputDesc* d = old;
  if (!d || !d->directOutput || d->bytes < bytes) {
    d = static_cast<KavinOutputDesc*>(KavinAllocTracked(bytes, m));
    if (!d) {  // the old one goes too: no binding
      KavinSetOutput(m, 0, 0, 0, 0, nullptr, 0);
      return;
    }
    std::memset(d, 0, bytes);
    d->bytes = bytes;
  }
  d->directOutput = 1;
  d->doubledRows = doubled;
  d->format = m->header.magic == kKavinMagic4 ? 2 : 0;
  d->firstBlock = buffer + static_cast<uint64_t>(y) * pitch + x;
  d->blocksPerRow = width / 4;
  d->blockRows = rows / 4;
  d->rowStep = static_cast<int32_t>(interlaced ? 2 * pitch : pitch);
  d->rowsPerBlock = doubled ? 8 : 4;
  d->width = width;
  d->decodedRows = rows;
  d->mapBytes = mapBytes;
  d->changeMap = reinterpret_cast<uint8_t*>(d + 1);
  m->outputX = x;
  m->outputY = y;
  if (old && old != d) KavinFreeTracked(old, old->bytes, m);
  m->output = d;
}

void KavinDecodeFrame(KavinMovie* m) {
  if (!m || m->readError) return;
  const uint32_t now = QELTimerRead();
  m->frameStartTime = now ? now : 1;
  if (!m->firstDecodeTime) m->firstDecodeTime = m->frameStartTime;
  if (m->paletteChanged) m->lastPaletteFrame = static_cast<int32_t>(m->currentFrame);
  ++m->framesDecoded;
  if (m->output && !m->frameDamaged &&
      !KavinDecodeVideo(m->videoBits, m->frameData + m->currentFrameSize, m->trees, m->output))
    m->frameDamaged = true;
  m->decodeTime += QELTimerRead() - now;
}

namespace {

inline uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Vexa sound frames from the chunk's data until count bytes are written, the
// capacity is full, or a frame consumes nothing.
uint32_t DecodeVexaSound(KavinMovie* m, uint32_t track, const uint8_t* p, const uint8_t* end,
                         uint32_t count, uint8_t* to, uint32_t capacity) {
  const uint32_t word = m->header.trackWords[track];
  VexaAudioDecoder*& d = m->soundDecoders[track];
  if (!d)
    d = VexaAudioDecoderOpen(word & kKavinTrackRateMask, word & kKavinTrackStereo ? 2 : 1,
                             word & kKavinTrackDct ? 1 : 0);
  if (!d) return 0;
  uint32_t written = 0;
  while (written < count && written < capacity && p < end) {
    const int16_t* samples = nullptr;
    uint32_t bytes = 0;
    const uint8_t* next = p;
    VexaAudioDecode(d, p, end, &samples, &bytes, &next);
    if (next <= p) break;  // nothing consumed: the chunk is used up
    p = next;
    const uint32_t k = bytes < capacity - written ? bytes : capacity - written;
    std::memcpy(to + written, samples, k);
    written += k;
  }
  return written;
}

}  // namespace

uint32_t KavinReadTrackSound(uint32_t mask, KavinMovie* m, uint8_t* to, uint32_t capacity) {
  if (!m || m->readError || !to) return 0;
  const uint32_t bits = mask >> kKavinTrackMaskShift & 0x7F;
  if (!bits) return 0;
  const uint32_t track = static_cast<uint32_t>(__builtin_ctz(bits));
  const uint8_t* chunk = m->chunks[track];
  if (!chunk) return 0;
  const uint32_t length = Word(chunk);  // at least 4 and inside the frame (checked by the split)
  const uint8_t* end = chunk + length;
  const uint32_t word = m->header.trackWords[track];
  if (!(word & kKavinTrackCompressed)) {  // raw: the PCM with its padding
    const uint32_t k = length - 4 < capacity ? length - 4 : capacity;
    std::memcpy(to, chunk + 4, k);
    return k;
  }
  if (length < 8) return 0;
  const uint32_t count = Word(chunk + 4);
  if (count == 0) return 0;
  if (word & kKavinTrackVexaSound)
    return DecodeVexaSound(m, track, chunk + 8, end, count, to, capacity);
  KavinAudioWork work;
  const uint32_t k = count < capacity ? count : capacity;
  return KavinDecodeAudioChunk(chunk + 8, end, k, &work, to, to + k, to);
}
