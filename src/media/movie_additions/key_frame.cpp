// The key-frame search over the frame index (bit 0 of each entry).
#include "media/movie_additions/movie_additions.h"

namespace {

// Frame numbers are 1-based, so frame f's flag is in frameIndex[f - 1]; anything outside
// 1..frameCount counts as not a key.
bool IsKey(const VexaMovie* m, uint32_t frame) {
  return frame >= 1 && frame <= m->frameCount && (m->frameIndex[frame - 1] & 1u) != 0;
}

}  // namespace

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieFindKeyFrame(uint32_t f, uint32_t mode, VexaMovie* m) {
  if (!m || !m->frameIndex || f == 0 || f > m->frameCount) return 0;
  if (!(mode & kVexaKeyNotItself) && IsKey(m, f)) return f;
  // Bit 7 is masked off here, so a mode carrying kVexaKeyNotItself still picks its search.
  switch (mode & 0x7F) {
    case kVexaKeyPrevious:
      if (f == 1) return 0;
      // The loop stops at 2 so the unsigned k never wraps; for f = 5 it checks 4, 3 and 2, then
      // falls back to 1.
      for (uint32_t k = f - 1; k >= 2; --k)
        if (IsKey(m, k)) return k;
      return 1;  // frame 1 is a start whatever its flag says
    case kVexaKeyNext:
      for (uint32_t k = f + 1; k <= m->frameCount; ++k)
        if (IsKey(m, k)) return k;
      return 0;
    case kVexaKeyNearest: {
      // At each distance the frame behind is checked before the frame ahead, so a tie goes to the
      // earlier frame.
      uint32_t back = f - 1, ahead = f + 1;
      while (back >= 1 || ahead <= m->frameCount) {
        if (back >= 1) {
          if (IsKey(m, back)) return back;
          --back;
        }
        if (ahead <= m->frameCount) {
          if (IsKey(m, ahead)) return ahead;
          ++ahead;
        }
      }
      return 0;
    }
    default:
      return 0;
  }
}
