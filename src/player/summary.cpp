/*
 * Turns playback counters into the texts the player shows: the summary after playback, the live
 * statistics line, the error text of a failed open, and the missing-track notice. The counters
 * arrive as arrays of 32-bit words read by index. Rates and percentages are worked out in 64-bit
 * integers as tenfold values and printed with one decimal through Tenths. Each formatter writes
 * into the caller's buffer of cap bytes, and snprintf cuts anything longer.
 */
#include <cstdio>
#include <cstring>

#include "player/texts.h"
#include "qelutil.h"

namespace {

// A tenfold value q shown as "q/10.q%10".
struct Tenths {
  char text[24];
  // For example, q 123 prints as 12.3 and q 7 as 0.7.
  explicit Tenths(uint64_t q) {
    std::snprintf(text, sizeof text, "%u.%01u", static_cast<unsigned>(q / 10),
                  static_cast<unsigned>(q % 10));
  }
};

// A zero divisor gives 0 rather than a division fault.
uint64_t Ratio(uint64_t num, uint64_t den) {
  return den == 0 ? 0 : num / den;
}

}  // namespace

bool PlayerFormatSummary(char* text, size_t cap, const VexaPlaybackSummary& summary,
                         const PlayerSurfaceInfo& surface) {
  // The text is left empty on every early return.
  if (cap) *text = 0;
  const uint32_t* w = summary.words;
  // w[9] is the count printed as total frames played.
  if (w[9] == 0) return false;
  // Every division below is by a count that can be 0 for a very short run: 0
  // milliseconds count as 1.
  const uint64_t playMs = w[2] ? w[2] : 1;
  // The file rate in tenths: for example, w[3] 30000 over w[4] 1001 gives 299, printed as 29.9.
  Tenths fileRate(Ratio(uint64_t{w[3]} * 10, w[4]));
  char played[48];
  // The played rate needs both w[5] and w[6]; a 0 in either prints as as fast as possible.
  if (w[5] != 0 && w[6] != 0)
    std::snprintf(played, sizeof played, "%s frames/sec", Tenths(uint64_t{w[5]} * 10 / w[6]).text);
  else
    std::snprintf(played, sizeof played, "As fast as possible");
  // Frames over play milliseconds, in tenths of frames per second: 300 frames in 10000 ms give
  // 300, printed as 30.0.
  Tenths obtained(uint64_t{w[9]} * 10000 / playMs);
  // Each time counter over the play time times 1000 is a percentage in tenths; for example, 2500
  // of 10000 gives 250, printed as 25.0.
  Tenths video(uint64_t{w[15]} * 1000 / playMs), audio(uint64_t{w[16]} * 1000 / playMs),
      blit(uint64_t{w[13]} * 1000 / playMs), read(uint64_t{w[14]} * 1000 / playMs),
      idle(uint64_t{w[17]} * 1000 / playMs), back(uint64_t{w[18]} * 1000 / playMs);
  char playTime[64], openTime[64];
  GetElapsedTime(playTime, w[2]);
  GetElapsedTime(openTime, w[7]);
  // A frame time t in milliseconds gives 10000/t tenths of frames per second; for example, 250
  // gives 40, printed as 4.0. A time of 0 counts as 1.
  Tenths slowest(10000 / uint64_t{w[20] ? w[20] : 1});
  char second[96] = "";
  // The second-slowest line appears only when more than one frame was played.
  if (w[9] > 1)
    std::snprintf(second, sizeof second, "Second slowest frame: %i (%s frames/sec)\n",
                  static_cast<int>(w[23]), Tenths(10000 / uint64_t{w[21] ? w[21] : 1}).text);
  // The arguments follow the order of the text, not of the array: words 29 and 30 come before 26
  // to 28.
  std::snprintf(text, cap,
                "Video: %i x %i at %s frames/sec\n"
                "Total frames: %i\n\n"
                "Total frames played: %i\n"
                "Frame rate played: %s\n"
                "Frame rate obtained: %s frames/sec\n"
                "Skipped frames: %i\n"
                "Skipped blits: %i\n"
                "Sound skips: %i\n\n"
                "Percentage spent decompressing video: %s\n"
                "Percentage spent decompressing audio: %s\n"
                "Percentage spent blitting: %s\n"
                "Percentage spent reading: %s\n"
                "Percentage spent reading while idle: %s\n"
                "Percentage spent reading in background: %s\n"
                "Speed of playback device: %i bytes/sec\n\n"
                "Total playback time: %s\n"
                "Total open time: %s\n"
                "Slowest frame: %i (%s frames/sec)\n"
                "%s"
                "Average data rate: %i\n"
                "Average frame size: %i\n"
                "Peak data rate: %i bytes/sec (frame: %i)\n\n"
                "Total memory used: %i\n"
                "Total input memory: %i\n"
                "Highest input memory used: %i\n\n"
                "Blitting style: %s\n"
                "Video mode: %i x %i at %i bits\n",
                int(w[0]), int(w[1]), fileRate.text, int(w[8]), int(w[9]), played, obtained.text,
                int(w[10]), int(w[11]), int(w[12]), video.text, audio.text, blit.text, read.text,
                idle.text, back.text, int(w[19]), playTime, openTime, int(w[22]), slowest.text,
                second, int(w[24]), int(w[25]), int(w[29]), int(w[30]), int(w[26]), int(w[27]),
                int(w[28]), surface.styleName ? surface.styleName : "", int(surface.screenWidth),
                int(surface.screenHeight), int(surface.screenDepth));
  return true;
}

// A null error prints as empty, and without a name the text is the error alone.
void PlayerFormatOpenError(char* text, size_t cap, const char* error, const char* name) {
  if (!cap) return;
  if (name && *name)
    std::snprintf(text, cap, "%s\n\n%s", error ? error : "", name);
  else
    std::snprintf(text, cap, "%s", error ? error : "");
}

bool PlayerFormatMissingTrack(char* text, size_t cap, const char* name, uint32_t id,
                              const uint32_t* ids, uint32_t count) {
  if (cap) *text = 0;
  // A null ids array matches nothing, whatever count says.
  for (uint32_t i = 0; i < count; ++i)
    if (ids && ids[i] == id) return false;
  // With cap 0 the answer is still given, but nothing is written.
  if (!cap) return true;
  int n = std::snprintf(text, cap, "%s has no sound track with id %u", name ? name : "",
                        static_cast<unsigned>(id));
  if (count == 0 || !ids) {
    if (n >= 0 && static_cast<size_t>(n) < cap)
      std::snprintf(text + n, cap - n, "; it has no sound. It plays without sound.");
    return true;
  }
  // Each append first checks that n < cap. Once snprintf reports a length that reaches cap, the
  // text is full and the remaining parts are skipped.
  if (n >= 0 && static_cast<size_t>(n) < cap)
    n += std::snprintf(text + n, cap - n, "; its sound tracks have the id%s", count > 1 ? "s" : "");
  for (uint32_t i = 0; i < count && n >= 0 && static_cast<size_t>(n) < cap; ++i) {
    // The separators give "the ids 1, 2 and 3"; a single id gets no plural s.
    const char* sep = i == 0 ? " " : (i + 1 == count ? " and " : ", ");
    n += std::snprintf(text + n, cap - n, "%s%u", sep, static_cast<unsigned>(ids[i]));
  }
  if (n >= 0 && static_cast<size_t>(n) < cap)
    std::snprintf(text + n, cap - n, " (/T## chooses by id). It plays without sound.");
  return true;
}

const char kPlayerStatsSample[] =
    "Fre: 2000, FPS: 100.0, Buf: 100%, Vid: 55%, Aud: 55%, Blit: 55%, Read: 55%, Back: 55%, "
    "Rate: 1000000";

void PlayerFormatStats(char* text, size_t cap, const VexaLiveStats& stats) {
  const uint32_t* s = stats.words;
  const uint64_t ms = s[4] ? s[4] : 1;  // the window is at least 1 ms; kept safe all the same
  uint64_t fps10 = uint64_t{s[3]} * 10000 / ms;
  // Buffer fill as a rounded percentage, with 1 added to both counts so that an empty buffer
  // divides safely. For example, s[12] 49 and s[11] 99 give (50*1000/100 + 5)/10 = 50.
  uint64_t buffer = ((uint64_t{s[12]} + 1) * 1000 / (uint64_t{s[11]} + 1) + 5) / 10;
  // Each time counter is shown as a whole percentage of the window; Read sums s[7] and s[8].
  auto pct = [ms](uint64_t v) { return static_cast<int>(v * 100 / ms); };
  std::snprintf(text, cap,
                "Fr: %i, FPS: %i.%0i, Buf: %i%%, Vid: %i%%, Aud: %i%%, Blit: %i%%, Read: %i%%, "
                "Back: %i%%, Rate: %i",
                int(s[0]), int(fps10 / 10), int(fps10 % 10), int(buffer), pct(s[5]), pct(s[6]),
                pct(s[10]), pct(uint64_t{s[7]} + s[8]), pct(s[9]), int(s[13]));
}
