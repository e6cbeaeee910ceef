// The per-track sound of a Vexa movie for the sound input.
#include "media/movie_additions/audio_track.h"

#include <cstring>

#include "common/memory.h"
#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/movie.h"
#include "decoder/sound/decoder.h"

namespace {

constexpr uint32_t kAllocatorOverhead = 64;  // utilmalloc takes 64 bytes more per block

struct PacketSearch {
  uint32_t track;
  bool found;
  VexaAudioPacket packet;
};

bool IsSearchedTrack(void* context, uint32_t track) {
  return static_cast<PacketSearch*>(context)->track == track;
}

void TakePacket(void* context, const VexaAudioPacket& packet) {
  auto* s = static_cast<PacketSearch*>(context);
  s->found = true;
  s->packet = packet;
}

}  // namespace

VexaAudioTrack* VexaAudioTrackOpen(VexaMovie* m, uint32_t track) {
  if (!m || track >= m->trackCount || !m->trackFlags || !m->trackMaxDecoded) return nullptr;
  const uint32_t flags = m->trackFlags[track];
  if (!(flags & (kVexaTrackRealDft | kVexaTrackDct))) return nullptr;
  const uint32_t rate = flags & kVexaTrackRateMask;
  const uint32_t channels = (flags & kVexaTrackStereo) ? 2 : 1;
  const uint32_t bits = (flags & kVexaTrack16Bit) ? 16 : 8;
  VexaAudioDecoder* decoder =
      VexaAudioDecoderOpen(rate, channels, (flags & kVexaTrackRealDft) ? 0u : 1u);
  if (!decoder) return nullptr;
  m->memoryUsed += static_cast<uint32_t>(sizeof(VexaAudioTrack)) + kAllocatorOverhead;
  auto* t = static_cast<VexaAudioTrack*>(utilmalloc(sizeof(VexaAudioTrack)));
  if (!t) {
    VexaAudioDecoderClose(decoder);
    return nullptr;
  }
  std::memset(t, 0, sizeof *t);
  t->sampleRate = rate;
  t->bits = bits;
  t->channels = channels;
  // The track's largest packet, but never more than a packet of the frames
  // the movie can hold decodes to (a frame lies in the frame buffer or in the
  // movie's memory), rounded up to whole words in 64 bits.
  const uint64_t held = m->memoryData ? m->memoryBytes : m->frameBufferBytes;
  const uint64_t bound = VexaTrackMostDecoded(flags, held);
  uint64_t largest = m->trackMaxDecoded[track];
  if (largest > bound) largest = bound;
  largest = (largest + 3) & ~uint64_t{3};
  if (largest > 0xFFFFFFFCu) largest = 0xFFFFFFFCu;
  t->largestOutput = static_cast<uint32_t>(bits == 8 ? largest / 2 : largest);
  t->movie = m;
  t->decoder = decoder;
  t->track = track;
  return t;
}

void VexaAudioTrackClose(VexaAudioTrack* t) {
  if (!t) return;
  VexaAudioDecoderClose(t->decoder);
  std::memset(t, 0, sizeof *t);
  utilfree(t);
}

uint32_t VexaAudioTrackRead(VexaAudioTrack* t, uint8_t* buffer) {
  if (!t || !buffer || !t->movie) return 0;
  VexaMovie* m = t->movie;
  if (!m->frameData || m->currentFrameSize == 0) return 0;
  PacketSearch search{t->track, false, {}};
  // The walk refuses a packet shorter than its count word or reaching past
  // the frame, and stops there: later tracks are then not found either.
  VexaWalkAudioPackets(m->frameData, m->currentFrameSize, m->trackCount, IsSearchedTrack,
                       TakePacket, &search);
  if (!search.found) return 0;
  uint32_t d = search.packet.decodedBytes;
  // A count beyond the track's largest, beyond what the packet's bytes can
  // decode to or beyond the caller's buffer is malformed.
  if (d == 0 || d > m->trackMaxDecoded[t->track] ||
      d > VexaTrackMostDecoded(m->trackFlags[t->track], search.packet.dataBytes))
    return 0;
  d -= d % (2 * t->channels);  // whole 16-bit sample frames
  if ((t->bits == 8 ? d / 2 : d) > t->largestOutput) return 0;
  const uint8_t* at = search.packet.data;
  const uint8_t* end = at + search.packet.dataBytes;
  uint32_t produced = 0;
  uint8_t* out = buffer;
  while (produced < d) {
    const int16_t* samples = nullptr;
    uint32_t bytes = 0;
    const uint8_t* next = at;
    VexaAudioDecode(t->decoder, at, end, &samples, &bytes, &next);
    if (bytes == 0 || !samples) break;
    const uint32_t n = bytes < d - produced ? bytes : d - produced;
    if (t->bits == 16) {
      std::memcpy(out, samples, n);
      out += n;
    } else {
      for (uint32_t i = 0; i < n / 2; ++i)
        *out++ = static_cast<uint8_t>((static_cast<uint16_t>(samples[i]) >> 8) ^ 0x80);
    }
    produced += n;
    at = next;
  }
  return static_cast<uint32_t>(out - buffer);
}
