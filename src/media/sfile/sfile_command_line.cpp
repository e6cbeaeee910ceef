// SFileCommandLine: the sound switches of a command text as SFileOpen
// arguments, each switch taken out of the text.
#include "media/sfile/sfile.h"

// Each output pointer may be null, and its switch is then not read; the result is always 0.
VEXA_EXTERN_C uint32_t VEXA_WINAPI SFileCommandLine(char* text, uint32_t* rate, uint32_t* bits,
                                                    uint32_t* channels, int32_t* start,
                                                    int32_t* end, int32_t* track,
                                                    uint32_t* rawFormat, uint32_t* rawOffset) {
  auto take = [text](uint32_t letter, int32_t fallback) {
    return GetSwitchNum(text, letter, fallback);
  };
  // Missing switches give 0 for the format and range values.
  if (rate) *rate = static_cast<uint32_t>(take('R', 0));
  if (channels) *channels = static_cast<uint32_t>(take('C', 0));
  if (bits) *bits = static_cast<uint32_t>(take('B', 0));
  if (start) *start = take('S', 0);
  if (end) *end = take('E', 0);
  if (track) *track = take('T', 0);
  if (rawFormat) {
    const int32_t layout = take('Y', 0);
    // A raw layout of 1 to 5 packs the rate and layout into rawFormat as rate x 8 + (layout - 1):
    // -Y3 with no -D gives 11025 x 8 + 2 = 88202. Any other layout is stored as it is, and the
    // offset is then 0.
    if (layout >= 1 && layout <= 5) {
      const int32_t rawRate = take('D', 11025);
      *rawFormat = static_cast<uint32_t>(rawRate) * 8 + static_cast<uint32_t>(layout - 1);
      if (rawOffset) *rawOffset = static_cast<uint32_t>(take('K', 0));
    } else {
      *rawFormat = static_cast<uint32_t>(layout);
      if (rawOffset) *rawOffset = 0;
    }
  }
  return 0;
}
