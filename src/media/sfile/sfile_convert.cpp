// SFileGet: rate, channel and width conversion of the source samples.
// Rates convert by counting: output frame k is due once
// outRate x sourceFrames / sourceRate reaches k (compared as products, so no
// division per sample). Down-sampling averages the source frames of each
// output frame; up-sampling interpolates linearly in 1/1024 steps.
#include <cstdio>

#include "common/export_guard.h"
#include "media/list/list_work.h"
#include "media/sfile/sfile.h"

namespace vexa::sfile {
void ReadSample(SFile* s, int32_t* left, int32_t* right);
bool TakeSample(SFile* s, int32_t* left, int32_t* right);
}  // namespace vexa::sfile

using namespace vexa::sfile;

namespace {

// The percent is the share of total already delivered, or 100 for an empty total. It is sent as
// progress once the source buffer exists, and as information before that.
void Progress(SFile* s) {
  if (!s->callback) return;
  const uint64_t done = s->total - s->remaining;
  const int percent = s->total ? static_cast<int>(done * 100 / s->total) : 100;
  char text[64];
  std::snprintf(text, sizeof text, "Processing sound data (%i%%)...", percent);
  vexa::media::Report(s->callback, text,
                      s->buffer ? vexa::media::kReportProgress : vexa::media::kReportInformation);
}

// 16-bit output is written low byte first. 8-bit output divides by 256 and shifts into unsigned: 0
// gives 128, 32767 gives 255 and -32768 gives 0.
inline uint8_t* Put(uint8_t* out, int32_t v, uint32_t bits) {
  if (bits == 16) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    return out + 2;
  }
  *out = static_cast<uint8_t>(v / 256 - 128);
  return out + 1;
}

}  // namespace

static uint32_t SFileGetUnguarded(SFile* s, void* buffer, uint32_t bytes) {
  // A zero outBlock also keeps the rounding below from dividing by zero.
  if (!s || !buffer || s->outBlock == 0) return 0;
  // Lists skip conversion here, since each entry opens in the list's output format.
  if (s->kind == kSFileList) return ListGet(s, static_cast<uint8_t*>(buffer), bytes);
  Progress(s);
  const uint32_t outRate = s->outRate, srcRate = s->srcRate;
  // Before the first read, up-sampling loads the first source pair as the next frame, and the
  // counter is stepped back by one against that read.
  if (!s->buffer && outRate > srcRate) {
    ReadSample(s, &s->nextLeft, &s->nextRight);
    --s->srcCounter;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // Only whole output frames are written: 10 bytes at outBlock 4 give 8.
  uint8_t* const stop = out + bytes / s->outBlock * s->outBlock;
  const bool mono = s->outChannels == 1;
  const uint32_t bits = s->outBits;
  while (!s->end && out < stop) {
    int32_t l, r;
    if (outRate == srcRate) {
      if (!TakeSample(s, &l, &r)) break;
      ++s->outCounter;
    } else if (outRate < srcRate) {
      ++s->outCounter;
      int64_t sumL = 0, sumR = 0;
      int32_t n = 0;
      const uint64_t due = static_cast<uint64_t>(s->outCounter) * srcRate;
      do {
        ReadSample(s, &l, &r);
        sumL += l;
        sumR += r;
        ++n;
      } while (static_cast<uint64_t>(outRate) * s->srcCounter < due && !s->end);
      l = static_cast<int32_t>(sumL / n);
      r = static_cast<int32_t>(sumR / n);
    } else {
      ++s->outCounter;
      const uint64_t reached = static_cast<uint64_t>(outRate) * s->srcCounter;
      // While the next output frame is still due before the source frame reached, the value steps
      // by the increment. Otherwise the next pair becomes the base and a new pair is read, with
      // the increment spread over the d output frames up to it.
      if ((static_cast<uint64_t>(s->outCounter) + 1) * srcRate <= reached) {
        s->stepLeft += s->incrementLeft;
        s->stepRight += s->incrementRight;
        l = s->stepLeft / 1024;
        r = s->stepRight / 1024;
      } else {
        l = s->nextLeft;
        r = s->nextRight;
        s->stepLeft = l * 1024;
        s->stepRight = r * 1024;
        ReadSample(s, &s->nextLeft, &s->nextRight);
        const uint64_t target = static_cast<uint64_t>(outRate) * s->srcCounter / srcRate;
        const int64_t d = static_cast<int64_t>(target) - s->outCounter;
        if (d > 0) {
          s->incrementLeft = static_cast<int32_t>((s->nextLeft - l) * 1024 / d);
          s->incrementRight = static_cast<int32_t>((s->nextRight - r) * 1024 / d);
        }
      }
    }
    // Mono output averages a stereo pair.
    if (mono && l != r) l = (l + r) / 2;
    out = Put(out, l, bits);
    if (!mono) out = Put(out, r, bits);
  }
  return static_cast<uint32_t>(out - static_cast<uint8_t*>(buffer));
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI SFileGet(SFile* s, void* buffer, uint32_t bytes) {
  // GuardExport is given 0 as its result, and the list work scope spans the whole call.
  return vexa::GuardExport(0u, [&] {
    vexa::media::ListWorkScope work;
    return SFileGetUnguarded(s, buffer, bytes);
  });
}
