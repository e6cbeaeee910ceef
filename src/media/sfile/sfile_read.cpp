// The source side of the sound input: refilling the source buffer by kind
// (with the skip of a range start), taking one sample frame, rewinding and
// closing.
#include <cstring>

#include "common/export_guard.h"
#include "common/memory.h"
#include "decoder/movie/movie.h"
#include "decoder/movie/step.h"
#include "kavrin/kavin.h"
#include "media/movie_additions/audio_track.h"
#include "media/movie_additions/movie_additions.h"
#include "media/sfile/media_sources.h"
#include "media/sfile/sfile.h"
#include "platform/crash_guard.h"
#include "platform/file.h"
#include "utility/qel_file/qel_file.h"

namespace vexa::sfile {

void ReportBreak(MediaCallback callback, const SFile* s) {
  while (s->kind == kSFileList && s->child && s->child->broken) s = s->child;  // the movie
  const long at = static_cast<long>(s->brokenFrame), last = at ? at - 1 : 0;
  if (s->broken == 2)
    vexa::media::ReportFormatted(callback, vexa::media::kReportWarning,
                                 "Frame %li of %s is damaged (perhaps not yet written or "
                                 "downloaded): the sound ends after frame %li.",
                                 at, s->name, last);
  else
    vexa::media::ReportFormatted(
        callback, vexa::media::kReportWarning,
        "%s is cut short inside frame %li: the sound ends after frame %li.", s->name, at, last);
}

namespace {

// Kinds whose reads stand for whole frames of a movie or a graph: a read of
// nothing is a frame without sound, not the end.
bool SkipsByReads(uint32_t kind) {
  return kind == kSFileKavrin || kind == kSFileVexa || kind == kSFileDirectShow;
}

// A movie that breaks part-way (cut short, or a frame that cannot be read)
// ends its sound at its last whole frame, and says where (frame 1-based).
void Broken(SFile* s, uint64_t frame, bool damaged) {
  s->broken = damaged ? 2 : 1;
  s->brokenFrame = static_cast<uint32_t>(frame);
  ReportBreak(s->callback, s);
}

// At the last frame the source ends with what that frame gave (*last).
uint32_t ReadKavrin(SFile* s, uint8_t* to, uint32_t room, bool* last) {
  KavinMovie* m = s->kavinMovie;
  // A frame that met a short read, or whose lengths cannot be (zeros), gives
  // nothing: the sound ends before it.
  if (m->readError || m->frameDamaged) {
    *last = true;
    Broken(s, m->currentFrame + 1, !m->readError);
    return 0;
  }
  const uint32_t got = KavinReadTrackSound(s->kavinTrackMask, m, to, room);
  *last = m->currentFrame + 1 >= m->header.frameCount;
  if (!*last) KavinAdvanceFrame(m);
  return got;
}

uint32_t ReadVexa(SFile* s, uint8_t* to, bool* last) {
  VexaMovie* m = s->vexaMovie;
  const uint32_t frame = m->currentFrame < 1 ? 0 : static_cast<uint32_t>(m->currentFrame);
  if (m->stopFlag) {
    *last = true;
    Broken(s, frame, m->damagedFrame == frame);
    return 0;
  }
  const uint32_t got = VexaAudioTrackRead(s->vexaTrack, to);
  *last = frame < 1 || frame >= m->frameCount;
  if (!*last) VexaMovieNextFrame(m);
  return got;
}

// A movie whose sound ends before its last frame (the sound runs ahead of
// the pictures) is read on towards it, so that a break after the sound ends
// the sound input where it ends the graphics input. Only two seconds of
// frames are read on (the writer's lead is 0.75 s): a track far shorter
// than its movie does not make its input read the whole file.
uint64_t ReadOnFrames(uint64_t rateNumerator, uint64_t rateDenominator) {
  const uint64_t perSecond = rateDenominator ? rateNumerator / rateDenominator : 0;
  return 2 * (perSecond < 1000 ? perSecond : 1000) + 2;
}

void ReadToMovieEnd(SFile* s) {
  if (s->kind == kSFileVexa) {
    VexaMovie* m = s->vexaMovie;
    for (uint64_t n = ReadOnFrames(m->rateNumerator, m->rateDenominator);
         n > 0 && !m->stopFlag && m->currentFrame >= 1 &&
         static_cast<uint32_t>(m->currentFrame) < m->frameCount;
         --n)
      VexaMovieNextFrame(m);
    const uint32_t frame = static_cast<uint32_t>(m->currentFrame);
    if (m->stopFlag) Broken(s, frame, m->damagedFrame == frame);
  } else if (s->kind == kSFileKavrin) {
    KavinMovie* m = s->kavinMovie;
    const uint32_t period = m->framePeriod10us ? m->framePeriod10us : 1;
    for (uint64_t n = ReadOnFrames(100000, period);; --n) {
      if (m->readError || m->frameDamaged) {
        Broken(s, m->currentFrame + 1, !m->readError);
        break;
      }
      if (n == 0 || m->currentFrame + 1 >= m->header.frameCount) break;
      KavinAdvanceFrame(m);
    }
  }
}

}  // namespace

void ReportBreak(SFile* s, uint64_t frame, bool damaged) {
  Broken(s, frame, damaged);
}

uint32_t ReadSource(SFile* s, uint8_t* to, uint32_t want, bool* last) {
  *last = false;
  const uint32_t room = static_cast<uint32_t>(s->buffer + s->bufferSize + kBufferMargin - to);
  switch (s->kind) {
    case kSFileWave:
      return QELFileGet(s->soundFile, to, want);
    case kSFileKavrin:
      return ReadKavrin(s, to, room, last);
    case kSFileVexa:
      // The track writes at most its largest output, which the buffer holds
      // beyond any leftover.
      return ReadVexa(s, to, last);
    default: {
      uint32_t got = 0;
      if (!plat::Guarded([&] { got = ReadMediaSound(s, to, want < room ? want : room); })) {
        s->end = 1;
        s->remaining = 0;
        return 0;
      }
      return got;
    }
  }
}

// Tops the buffer up to at least one source block while the source lasts.
// Kept out of line: it runs once a buffer, and TakeSample, which runs once a
// sample, stays small around it.
[[gnu::noinline]] static void Refill(SFile* s) {
  if (!s->buffer) {
    // The sum in 64 bits: a block size that wraps is no block at all.
    const uint64_t bytes = uint64_t{s->bufferSize} + kBufferMargin;
    if (bytes <= 0x7FFFFFFFu) s->buffer = static_cast<uint8_t*>(utilmalloc(uint32_t(bytes)));
    if (!s->buffer) {
      s->remaining = 0;
      return;
    }
    s->bufferRead = s->bufferEnd = s->buffer;
  }
  while (static_cast<uint32_t>(s->bufferEnd - s->bufferRead) < s->srcBlock && s->remaining > 0) {
    const uint32_t leftover = static_cast<uint32_t>(s->bufferEnd - s->bufferRead);
    std::memmove(s->buffer, s->bufferRead, leftover);
    s->bufferRead = s->buffer;
    s->bufferEnd = s->buffer + leftover;
    uint32_t want = s->bufferSize;
    if (want > s->remaining) want = static_cast<uint32_t>(s->remaining);
    bool last = false;
    uint32_t got = ReadSource(s, s->bufferEnd, want, &last);
    if (got == 0 && s->kind == kSFileDirectShow) last = true;  // the graph has run out
    if (SkipsByReads(s->kind)) {
      if (s->skip >= got) {  // a whole read inside the skip is dropped
        s->skip -= got;
        if (last) s->remaining = 0;
        continue;
      }
      if (s->skip) {
        const uint32_t drop = static_cast<uint32_t>(s->skip);
        std::memmove(s->bufferEnd, s->bufferEnd + drop, got - drop);
        got -= drop;
        s->skip = 0;
      }
    } else if (got == 0) {
      s->remaining = 0;  // nothing more to read, whatever the header said
      break;
    }
    if (got > s->remaining) got = static_cast<uint32_t>(s->remaining);
    s->bufferEnd += got;
    s->remaining = last ? 0 : s->remaining - got;
  }
  if (s->remaining == 0 && !s->broken && s->toMovieEnd) ReadToMovieEnd(s);
}

bool TakeSample(SFile* s, int32_t* left, int32_t* right) {
  if (static_cast<uint32_t>(s->bufferEnd - s->bufferRead) < s->srcBlock || !s->buffer) Refill(s);
  const uint8_t* p = s->bufferRead;
  bool got = s->buffer && static_cast<uint32_t>(s->bufferEnd - p) >= s->srcBlock;
  int32_t l = 0, r = 0;
  if (got) {
    if (s->srcBits > 8) {
      // Signed little-endian samples of 2, 3 or 4 bytes: their top 16 bits
      // (a sample's valid bits are its top ones).
      const uint32_t bytes = s->srcBits / 8;
      const uint8_t* top = p + bytes - 2;
      l = static_cast<int16_t>(top[0] | top[1] << 8);
      r = s->srcChannels == 2 ? static_cast<int16_t>(top[bytes] | top[bytes + 1] << 8) : l;
    } else {
      l = (p[0] - 128) * 256;
      r = s->srcChannels == 2 ? (p[1] - 128) * 256 : l;
    }
    s->bufferRead += s->srcBlock;
    ++s->srcCounter;
  }
  *left = l;
  *right = r;
  if (static_cast<uint32_t>(s->bufferEnd - s->bufferRead) < s->srcBlock &&
      s->remaining < s->srcBlock)
    s->end = 1;
  return got;
}

void ReadSample(SFile* s, int32_t* left, int32_t* right) {
  TakeSample(s, left, right);
}

}  // namespace vexa::sfile

using namespace vexa::sfile;

static void SFileResetUnguarded(SFile* s) {
  if (!s) return;
  s->bufferRead = s->bufferEnd = s->buffer;
  s->end = 0;
  switch (s->kind) {
    case kSFileWave:
      QELFileSetPos(s->soundFile, s->dataStart);
      break;
    case kSFileKavrin:
      KavinRewind(s->kavinMovie);
      break;
    case kSFileList:
      if (s->listFile) QELFileSetPos(s->listFile, 0);
      s->sequenceNext = s->sequenceEnd = 0;
      s->repeatCount = 0;
      break;
    case kSFileVexa: {
      // Back to frame 1 with a fresh decoder: the old one holds the tail of
      // the last frame it decoded.
      VexaMovie* m = s->vexaMovie;
      const uint32_t track = s->vexaTrack->track;
      // A movie that stopped part-way reads its frames again from the start.
      VexaMovieNewPass(m);
      VexaMovieSeekFrame(1, m, 0);
      VexaAudioTrack* fresh = VexaAudioTrackOpen(m, track);
      if (fresh) {
        VexaAudioTrackClose(s->vexaTrack);
        s->vexaTrack = fresh;
      }
      break;
    }
    default:
      plat::Guarded([&] { ResetMediaSound(s); });
      break;
  }
  s->remaining = s->total;
  s->broken = s->brokenFrame = 0;
  s->skip = s->firstSkip;
  s->end = s->total == 0;
  if (s->child) {
    SFileClose(s->child);
    s->child = nullptr;
  }
}

VEXA_EXTERN_C void VEXA_WINAPI SFileReset(SFile* s) {
  vexa::GuardExport([&] { SFileResetUnguarded(s); });
}

static void SFileCloseUnguarded(SFile* s) {
  if (!s) return;
  if (s->soundFile) QELFileClose(s->soundFile);
  if (s->kavinMovie) KavinClose(s->kavinMovie);
  if (s->vexaTrack) VexaAudioTrackClose(s->vexaTrack);
  if (s->vexaMovie) VexaMovieClose(s->vexaMovie);
  if (s->aviStream || s->quickTimeSound || s->directShowSound)
    plat::Guarded([&] { CloseMediaSound(s); });
  if (s->executableHandle) plat::FileClose(reinterpret_cast<plat::File*>(s->executableHandle));
  utilfree(s->buffer);
  if (s->listFile) QELFileClose(s->listFile);
  if (s->child) SFileClose(s->child);
  std::memset(s, 0, sizeof *s);
  utilfree(s);
}

VEXA_EXTERN_C void VEXA_WINAPI SFileClose(SFile* s) {
  vexa::GuardExport([&] { SFileCloseUnguarded(s); });
}
