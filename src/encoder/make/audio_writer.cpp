// One sound track's writer: the track record and its encoder, and the sound
// packet of each frame, pulled through the host's reader so the track runs
// 0.75 s ahead of the pictures and covers the video's whole length.
#include <cstring>

#include "encoder/make/internal.h"

bool VexaMakeOpenTrack(const VexaTrackDescriptor* d, VexaMakeTrack* t, uint32_t frames,
                       uint32_t numerator, uint32_t denominator) {
  std::memset(t, 0, sizeof *t);
  t->id = d->id;
  t->rate = d->rate;
  // The flags word knows 16-bit or 8-bit, stereo or mono: the sound is sized
  // and coded the same way.
  t->bits = d->bits == 16 ? 16 : 8;
  t->channels = d->channels == 2 ? 2 : 1;
  t->userData = d->userData;
  t->reader = d->reader;
  const bool dct = d->compression < 100;
  t->flags = d->rate + (t->bits == 16 ? kVexaTrack16Bit : 0) +
             (t->channels == 2 ? kVexaTrackStereo : 0) + (dct ? kVexaTrackDct : kVexaTrackRealDft);
  t->bytesPerSecond = d->rate * t->channels * 2;
  t->lead = (3 * t->bytesPerSecond) >> 2;
  t->level = d->compression % 100;
  t->remaining =
      ((static_cast<uint64_t>(t->bytesPerSecond) * frames * denominator / numerator) + 3) &
      ~uint64_t{3};
  t->frames = frames;
  t->inputTotal = 45;
  t->codedTotal = 10;
  t->encoder = VexaAudioEncoderOpen(d->rate, t->channels, dct ? 1 : 0);
  return t->encoder != nullptr;
}

namespace {

// Where the track's sound is to reach by the end of frame's packet: 0.75 s
// beyond the frame's start. The last frame's packet takes all that is left,
// which the lead does not reach when a frame lasts longer than 0.75 s.
uint64_t Goal(const VexaMakeTrack* t, uint32_t frame, uint32_t numerator, uint32_t denominator) {
  if (frame + uint64_t{1} >= t->frames) return t->delivered + t->remaining;
  return static_cast<uint64_t>(t->bytesPerSecond) * frame * denominator / numerator + t->lead;
}

}  // namespace

uint64_t VexaMakeAudioPacketBound(const VexaMakeTrack* t, uint32_t frame, uint32_t numerator,
                                  uint32_t denominator) {
  const uint64_t goal = Goal(t, frame, numerator, denominator);
  if (goal <= t->delivered || t->remaining == 0) return 4;
  const uint64_t step = t->encoder->frameBytes - t->encoder->overlapBytes;
  const uint64_t frames = (goal - t->delivered + step - 1) / step + 1;
  return 8 + frames * (t->encoder->frameBytes + t->encoder->frameBytes / 2 + 4);
}

uint32_t VexaMakeWriteAudio(VexaMakeTrack* t, QELFile* out, uint32_t frame, uint32_t numerator,
                            uint32_t denominator, void* context) {
  const uint64_t goal = Goal(t, frame, numerator, denominator);
  const uint64_t start = QELFileGetPos(out);
  const uint64_t deliveredBefore = t->delivered;
  QELFilePut32(out, 0);
  if (goal <= t->delivered || t->remaining == 0) return 0;
  QELFilePut32(out, 0);
  bool shortTrack = false;
  do {
    uint32_t bytes = 0;
    auto* at = reinterpret_cast<uint8_t*>(VexaAudioEncoderInput(t->encoder, &bytes));
    const int32_t answer = t->reader ? t->reader(context, t->userData, at, bytes) : 0;
    // The reader's answer counts for no more than was asked, and a failure
    // (a negative answer) for nothing.
    uint32_t got = answer <= 0 ? 0 : static_cast<uint32_t>(answer) > bytes ? bytes : answer;
    if (got < bytes && t->remaining > got) {
      const uint64_t fill64 = t->remaining - got < bytes - got ? t->remaining - got : bytes - got;
      const uint32_t fill = static_cast<uint32_t>(fill64);
      std::memset(at + got, 0, fill);
      got += fill;
    }
    if (got < bytes) shortTrack = true;
    t->inputTotal += t->bits == 8 ? got / 2 : got;
    const uint8_t* coded = nullptr;
    uint32_t codedBytes = 0, decoded = 0;
    VexaAudioEncode(t->encoder, got, t->level, &coded, &codedBytes, &decoded);
    t->codedTotal += codedBytes;
    QELFilePut(out, coded, codedBytes);
    const uint64_t taken = decoded < t->remaining ? decoded : t->remaining;
    t->delivered += taken;
    t->remaining -= taken;
  } while (t->delivered < goal && t->remaining > 0 && !shortTrack);
  if (shortTrack) t->remaining = 0;
  const uint64_t end = QELFileGetPos(out);
  const uint32_t count = static_cast<uint32_t>(t->delivered - deliveredBefore);
  VexaMakePatchWord(out, start, static_cast<uint32_t>(end - start - 4));
  VexaMakePatchWord(out, start + 4, count);
  if (count > t->largestDecoded) t->largestDecoded = count;
  return static_cast<uint32_t>(end - start);
}
