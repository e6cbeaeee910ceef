// Colour reduction and palette building: the 18-bit colour histogram, the
// box-splitting reduction (PaletteReduce), the slot order that keeps the
// previous frame's pixels steady (PaletteMatchSlots), and the nearest-colour
// search and remap table of the palettised output. Palettes here are 768
// bytes of red, green, blue.
#pragma once
#include <cstdint>

#include "common/api.h"

namespace vexa::media {

constexpr uint32_t kColourKeys = 1u << 18;

// The media callback (text, kind); a non-zero low byte of the answer cancels.
using PaletteCallback = uint32_t(VEXA_WINAPI*)(const char* text, uint32_t kind);

// An 18-bit colour key: the top six bits of red in bits 12-17, green 6-11,
// blue 0-5. A 5:5:5 pixel gives each component shifted up one bit.
constexpr uint32_t ColourKey(uint32_t red, uint32_t green, uint32_t blue) {
  return (red >> 2) << 12 | (green >> 2) << 6 | (blue >> 2);
}
constexpr uint32_t ColourKey555(uint32_t pixel) {
  return ((pixel >> 10) & 31) << 13 | ((pixel >> 5) & 31) << 7 | (pixel & 31) << 1;
}

// (x - y)^2 for 6-bit x and y at x x 64 + y.
const uint32_t* SquaredDifferences();
// The 6-bit value with its top two bits repeated below it.
uint8_t SixToEight(uint32_t v);
// The 20 static system colours: entries 0-9 and 246-255.
extern const uint8_t kSystemColours[20][3];

// The histogram: 2^18 64-bit counters (a 32-bit counter wraps within a long
// run of frames), cleared. Null when memory is short.
uint64_t* PaletteHistogramCreate();
void PaletteHistogramFree(uint64_t* histogram);

// Puts the system colours into entries 0-9 and 246-255 and gives the reserve
// they take of the range [first, first + count): low at the bottom, high at
// the top.
void PaletteReserveSystemColours(uint8_t* palette, uint32_t first, uint32_t count, uint32_t* low,
                                 uint32_t* high);

// Reduces the histogram to at most count - low - high colours and writes them
// into palette entries from first + low, ordered by PaletteMatchSlots against
// the palette's current entries and the usage counts (256). The range is cut
// to the 256 entries. Clears the counters of the reserved entries' colours.
// Returns the number of colours made; 0 (palette unchanged) when the
// histogram is empty. A cancel during the reduction keeps the boxes made.
uint32_t PaletteReduce(uint8_t* palette, uint64_t* histogram, uint32_t first, uint32_t count,
                       uint32_t low, uint32_t high, const uint32_t* usage,
                       PaletteCallback callback);

// Places colourCount new colours (R, G, B each) into the slots [firstSlot,
// firstSlot + slotCount) of the palette so that the pixels of the previous
// frame (usage counts per palette index) change least. Slots that receive no
// colour keep theirs.
void PaletteMatchSlots(uint8_t* palette, uint32_t firstSlot, const uint8_t* colours,
                       uint32_t slotCount, uint32_t colourCount, const uint32_t* usage);

// The palette entry in [first, first + count) nearest a colour key, memoised
// in cache (2^18 entries, 0 = not searched, else index + 256).
uint32_t NearestPaletteIndex(const uint8_t* palette, uint32_t first, uint32_t count, uint32_t key,
                             uint16_t* cache);
// For each source index the nearest output entry in [first, first + count),
// the search starting at the index itself when it lies in the range.
void BuildPaletteRemap(uint8_t* remap, const uint8_t* output, const uint8_t* source, uint32_t first,
                       uint32_t count);

// What the graphics input does with the result of a palette build: the
// countdown to the next build (the result minus 1), and whether the analysis
// input is done (the host cancelled, or its input ended). The result decides,
// not the countdown: a run of 32769 to 65536 frames is an ordinary one.
struct PaletteCountdown {
  uint32_t countdown;
  bool analysisDone;
};
PaletteCountdown PaletteCountdownAfterBuild(uint32_t result);

namespace detail {
struct PaletteBox;
// The best split of a box by the definition (two passes over the box's
// colours for each of the 512 cuts); the reference of the moment-based search.
void BestSplitPlain(PaletteBox* box, const uint32_t* colours, const uint64_t* histogram);
void BestSplitFast(PaletteBox* box, const uint32_t* colours, const uint64_t* histogram);
}  // namespace detail

}  // namespace vexa::media
