// The playback cycle of an open movie: is the next frame due, decode it,
// copy it to pixels, show its changed areas, step on. Also pausing and the
// two statistics records. Every call on a null movie does nothing and returns 0.
#pragma once
#include <cstdint>

#include "decoder/movie/movie.h"

// Skip states of the current frame.
enum : uint32_t { kVexaSkipUndecided = 0, kVexaSkipShown = 1, kVexaSkipSkipped = 2 };

constexpr uint32_t kVexaPlaybackSummaryWords = 31;
constexpr uint32_t kVexaLiveStatsWords = 14;
struct VexaPlaybackSummary {
  uint32_t words[kVexaPlaybackSummaryWords];
};
struct VexaLiveStats {
  uint32_t words[kVexaLiveStatsWords];
};

// 0: decode and show the next frame now; non-zero: not yet (idle time is used
// for reading ahead).
VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieShouldWait(VexaMovie* movie);
// Feeds the current frame's sound packets and decodes its planes. 0, or 1
// when the movie has stopped on a read error.
VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieDecodeFrame(VexaMovie* movie);
// Makes the next frame current (frame 1 after the last), resynchronising the
// sound first when asked to.
VEXA_EXTERN_C void VEXA_WINAPI VexaMovieNextFrame(VexaMovie* movie);
// 1 when the current frame is late enough that its copy should be skipped.
// reportOnly: answer without counting a skip or deciding the skip state.
VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieShouldSkip(VexaMovie* movie, uint32_t reportOnly);
// Pauses (on != 0) or resumes; returns the paused state.
VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMoviePause(VexaMovie* movie, uint32_t on);
VEXA_EXTERN_C void VEXA_WINAPI VexaMovieSummary(VexaMovie* movie, VexaPlaybackSummary* summary);
VEXA_EXTERN_C void VEXA_WINAPI VexaMovieLiveStats(VexaMovie* movie, VexaLiveStats* stats);

// Converts a rectangle of the current frame to pixels (the copy to pixels).
// Returns 1 when the frame was skipped or found late.
VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieCopyRect(VexaMovie* movie, uint8_t* dest, int32_t pitch,
                                                     uint32_t destHeight, uint32_t dx, uint32_t dy,
                                                     uint32_t sx, uint32_t sy, uint32_t sw,
                                                     uint32_t sh, uint32_t flags);
// The same with the bytes writable from dest (0: unknown), so that no write
// leaves a locked surface.
uint32_t VexaMovieCopyRectBounded(VexaMovie* movie, uint8_t* dest, int32_t pitch,
                                  uint32_t destHeight, uint32_t dx, uint32_t dy, uint32_t sx,
                                  uint32_t sy, uint32_t sw, uint32_t sh, uint32_t flags,
                                  uint64_t bufferBytes);
// Computes the current frame's changed-area rectangles into the movie's
// rectangle array; returns their count.
VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieChangedRects(VexaMovie* movie, uint32_t flags);

// Inside the library: the pending blit time (and, with measure, the slowest
// frame measurement) that most of the calls above settle first.
void VexaMovieSettleTimes(VexaMovie* movie, uint32_t now, bool measure);
// One read-ahead step when the ring holds less than num/den of the smaller of
// peak bytes and the read target (memory images and a running background
// read excluded; den 0: whatever the ring holds): try the read-ahead job's mutex; taken, one
// BackgroundRead; not taken, a yield when yieldWhenBusy.
void VexaMovieReadAheadStep(VexaMovie* movie, uint32_t num, uint32_t den, bool yieldWhenBusy);
