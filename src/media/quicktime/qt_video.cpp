// QTFile: a movie's pictures drawn frame by frame into a 32-bit picture.
#include <cstring>

#include "common/memory.h"
#include "media/quicktime/qt_path.h"
#include "media/quicktime/qt_rules.h"
#include "media/quicktime/qt_toolbox.h"
#include "media/quicktime/quicktime.h"

namespace vexa::qt {
namespace {

// Handed to the callback as a warning only when OpenMovie returns kBadNameError; every other open
// failure returns null without a report.
constexpr char kBadNameText[] =
    "QuickTime couldn't open this file, probably because it was a\n"
    "long filename or used unusual characters.\n\n"
    "You might have to rename or move this file if you want QT\n"
    "to read it.\n\n"
    "Yes, this is ridiculous.";

// The picture is at most this many pixels a side (its bytes fit 32 bits).
constexpr int32_t kMaxSide = 16384;

// Moves the movie to the given time and then lets it run, so the picture for that time is drawn
// into the offscreen world that QTFileOpen made the movie's world.
void Draw(Toolbox& tb, QTFile* f, uint32_t time) {
  tb.SetMovieTime(f->movie, time);
  tb.GiveTime(f->movie);
}

}  // namespace
}  // namespace vexa::qt

using namespace vexa::qt;

VEXA_EXTERN_C QTFile* VEXA_WINAPI QTFileOpen(const char* name, uint32_t rateNumerator,
                                             uint32_t rateDenominator, MediaCallback callback) {
  if (!name || !Start()) return nullptr;
  Toolbox& tb = ActiveToolbox();
  FullPath path;
  if (!path.Expand(name)) return nullptr;
  Movie movie = nullptr;
  // A zero error with a null movie is treated as a failure too, so nothing after this runs without
  // a movie.
  if (int32_t err = tb.OpenMovie(path.text, &movie); err != 0 || !movie) {
    if (err == kBadNameError)
      vexa::media::Report(callback, kBadNameText, vexa::media::kReportWarning);
    return nullptr;
  }
  // Without a visual track the box stays empty, and the size check below rejects the movie.
  Track track = tb.TrackWithCharacteristic(movie, kVisualCharacteristic, 1);
  Rect box = track ? tb.DisplayBounds(movie) : Rect{};
  // The sides are taken in 64 bits so that a subtraction cannot overflow. A box of {0, 0, 640,
  // 480} gives 640 x 480; a side above kMaxSide is rejected, which keeps pitch x height at or
  // under 16384 x 4 x 16384 = 2^30 bytes.
  int64_t width = int64_t(box.right) - box.left, height = int64_t(box.bottom) - box.top;
  if (!track || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    tb.DisposeMovie(movie);
    return nullptr;
  }
  auto* f = static_cast<QTFile*>(utilmalloc(sizeof(QTFile)));
  if (!f) {
    tb.DisposeMovie(movie);
    return nullptr;
  }
  // Zeroing every field leaves all pointers null, so QTFileClose can release a half-built QTFile
  // on the failure paths below.
  std::memset(f, 0, sizeof *f);
  f->movie = movie;
  f->track = track;
  f->hasAlpha = tb.VideoDepth(track) == 32;
  f->duration = tb.MovieDuration(movie);
  uint32_t timeScale = tb.MovieTimeScale(movie);
  uint32_t frames = tb.TrackMedia(track).sampleCount;
  // Only a movie with no enabled video-media track gets its frame count from
  // FramesWithoutVideoMedia, which uses the caller's rate.
  if (!tb.EnabledTrackOfType(movie, kVideoMediaType)) {
    frames = FramesWithoutVideoMedia(tb.NextInterestingTime(track, 0), frames, f->duration,
                                     timeScale, rateNumerator, rateDenominator);
  }
  // At least one frame, so that stepping never divides by zero.
  f->frames = frames ? frames : 1;
  // For example, a time scale of 600, 300 frames and a duration of 6000 give 180000/6000, which is
  // 30 frames a second.
  if (f->duration)
    FitRate(uint64_t(timeScale) * f->frames, f->duration, &f->rateNumerator, &f->rateDenominator);
  else
    f->rateNumerator = 15, f->rateDenominator = 1;

  // Only the mapped origin is kept; right and bottom are reset so that the world stays width x
  // height.
  Rect bounds = tb.MapThroughMatrix(movie, Rect{0, 0, int32_t(width), int32_t(height)});
  bounds.right = bounds.left + int32_t(width);
  bounds.bottom = bounds.top + int32_t(height);
  f->width = uint32_t(width);
  f->height = uint32_t(height);
  f->bits = 32;
  f->pitch = f->width * 4;
  f->buffer = static_cast<uint8_t*>(utilmalloc(f->pitch * f->height));
  f->offscreenWorld =
      f->buffer ? tb.NewWorld(kPixelFormatBGRA, bounds, f->buffer, f->pitch) : nullptr;
  if (!f->offscreenWorld) {
    QTFileClose(f);
    return nullptr;
  }
  std::memset(f->buffer, 0, size_t(f->pitch) * f->height);
  // The port and device saved here are restored by QTFileClose.
  tb.GetWorld(&f->savedPort, &f->savedDevice);
  tb.SetMovieWorld(movie, f->offscreenWorld);
  tb.ActivateMovie(movie);
  tb.GoToBeginning(movie);
  uint32_t rowBytes = 0, otherRowBytes = 0;
  // If locking fails, rowBytes stays 0 and the check below rejects the world. The second row-bytes
  // value is used when the first is too short for a row.
  if (tb.LockPixels(f->offscreenWorld)) tb.RowBytes(f->offscreenWorld, &rowBytes, &otherRowBytes);
  if (rowBytes < f->width * 4 && otherRowBytes > rowBytes) rowBytes = otherRowBytes;
  f->pixels = tb.PixelBase(f->offscreenWorld);
  // A world we cannot read a whole row of is as unusable as an unlocked one.
  if (!f->pixels || rowBytes < f->width * 4) {
    QTFileClose(f);
    return nullptr;
  }
  tb.PlayHints(movie, kHighQualityHint);
  // The pitch becomes the world's actual row step, which may exceed width x 4.
  f->pitch = rowBytes;
  f->hasSound = tb.TrackWithCharacteristic(movie, kAudibleCharacteristic, 1) != nullptr;
  f->nextFrame = 0;
  f->currentTime = 0;
  return f;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QTFileGet(QTFile* f) {
  if (!f) return 0;
  Toolbox& tb = ActiveToolbox();
  tb.DispatchMessages();
  // The target is this frame's share of the duration. With a duration of 6000, 300 frames and
  // nextFrame 10, the target is 200.
  uint64_t target = uint64_t(f->nextFrame) * f->duration / f->frames;
  int32_t next = tb.NextInterestingTime(f->track, int32_t(f->currentTime));
  // Without a later step the frame shown stays; a step that does not move
  // forward ends the walk.
  if (next == kNoTime || target < uint64_t(uint32_t(next))) {
    Draw(tb, f, f->currentTime);
  } else {
    // Each interesting time up to the target is drawn in turn; a step that does not move past
    // currentTime stops the loop.
    while (next != kNoTime && uint32_t(next) > f->currentTime && target >= uint32_t(next)) {
      f->currentTime = uint32_t(next);
      Draw(tb, f, f->currentTime);
      next = tb.NextInterestingTime(f->track, int32_t(f->currentTime));
    }
  }
  f->frameSize = tb.DataSize(f->movie, f->currentTime, f->duration / f->frames);
  f->nextFrame++;
  return 0;
}

// currentTime is reset to 0, so the next QTFileGet walks from the movie's start up to the target
// of this frame.
VEXA_EXTERN_C void VEXA_WINAPI QTFileGoto(QTFile* f, uint32_t frame) {
  if (!f) return;
  f->nextFrame = frame;
  f->currentTime = 0;
}

VEXA_EXTERN_C void VEXA_WINAPI QTFileClose(QTFile* f) {
  if (!f) return;
  Toolbox& tb = ActiveToolbox();
  // The world is disposed before its buffer is freed, because the world draws into that buffer.
  if (f->savedPort || f->savedDevice) tb.SetWorld(f->savedPort, f->savedDevice);
  if (f->offscreenWorld) tb.DisposeWorld(f->offscreenWorld);
  if (f->movie) tb.DisposeMovie(f->movie);
  utilfree(f->buffer);
  std::memset(f, 0, sizeof *f);
  utilfree(f);
}
