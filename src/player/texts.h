// The texts the player shows: the playback summary, the statistics line, and
// the dates of the version check.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/movie/step.h"

constexpr uint32_t kPlayerSummaryBytes = 2048;
// What the summary shows of the display surface.
struct PlayerSurfaceInfo {
  const char* styleName;
  uint32_t screenWidth, screenHeight, screenDepth;
};
// The summary text into text (cap bytes); false, and an empty text, when no
// frame was played.
bool PlayerFormatSummary(char* text, size_t cap, const VexaPlaybackSummary& summary,
                         const PlayerSurfaceInfo& surface);
// A failed open's text as the error box shows it: the library's text, then
// the name it was given, so that with several names the box says which.
void PlayerFormatOpenError(char* text, size_t cap, const char* error, const char* name);
// When the movie has no sound track with the id asked for (ids: its tracks'
// ids), the text that says so and which ids it has; false when it has one.
bool PlayerFormatMissingTrack(char* text, size_t cap, const char* name, uint32_t id,
                              const uint32_t* ids, uint32_t count);
// The statistics line of the live statistics.
void PlayerFormatStats(char* text, size_t cap, const VexaLiveStats& stats);
// The 100-character sample that sizes the statistics strip.
extern const char kPlayerStatsSample[];

struct PlayerDate {
  int year, month, day;
};
// Date A (two months back) and date B (a week back) of the version check,
// formatted "%04i-%02i-%02i" into 11-byte buffers.
void PlayerCheckDates(const PlayerDate& today, char dateA[11], char dateB[11]);
void PlayerFormatDate(const PlayerDate& d, char text[11]);
extern const char kPlayerBuildDate[];
// True when the prompt is due: the build date lies before date A and the
// last check date lies before date B.
bool PlayerVersionCheckDue(const PlayerDate& today, const char* lastCheckDate);
