// PaletteReduce: the histogram's colours as a list, split into boxes, the box
// whose best split lowers the error most first, until the target count; the
// box means become the palette's new colours.
#include <climits>
#include <cstdio>
#include <vector>

#include "media/media_callback.h"
#include "media/palette/palette_box.h"

namespace vexa::media {
namespace {

using detail::Moments;
using detail::PaletteBox;

// Only the low byte of the callback's answer counts, and any non-zero value there stops the work;
// without a callback nothing is ever cancelled.
bool Cancelled(PaletteCallback callback, const char* text, uint32_t kind) {
  return callback && (callback(text, kind) & 0xFF) != 0;
}

// Puts the inside colours of the box's cut first, walking from both ends.
void Partition(PaletteBox* box, uint32_t* colours) {
  // A box of one or two colours needs no reordering, because its split takes the first colour as
  // the inside one.
  if (box->count <= 2) return;
  uint32_t limits[3];
  detail::CutLimits(box->split.cut, limits);
  // An outside colour is swapped with the last unsorted one, and i is tested again without moving.
  // When i and j meet, the inside colours fill the front of the box's range.
  uint32_t i = box->start, j = box->start + box->count;
  while (i < j) {
    if (detail::Inside(colours[i], limits)) {
      ++i;
    } else {
      --j;
      const uint32_t t = colours[i];
      colours[i] = colours[j];
      colours[j] = t;
    }
  }
}

// A box without a split (a single colour) is never chosen.
int64_t Reduction(const PaletteBox& b) {
  // The error the split removes: the box's error minus the errors of its two sides.
  return b.split.insideCount ? b.error - b.split.insideError - b.split.outsideError : INT64_MIN;
}

}  // namespace

uint32_t PaletteReduce(uint8_t* palette, uint64_t* histogram, uint32_t first, uint32_t count,
                       uint32_t low, uint32_t high, const uint32_t* usage,
                       PaletteCallback callback) {
  if (first >= 256) return 0;
  if (count > 256 - first) count = 256 - first;
  // The low slots at the start and the high slots at the end are kept as they are, and at least
  // one slot must remain for new colours.
  if (low + high >= count) return 0;
  // The kept slots' colours are zeroed in the caller's histogram, so no box forms around them.
  for (uint32_t i = 0; i < low; ++i) {
    const uint8_t* c = palette + (first + i) * 3;
    histogram[ColourKey(c[0], c[1], c[2])] = 0;
  }
  for (uint32_t i = 0; i < high; ++i) {
    const uint8_t* c = palette + (first + count - 1 - i) * 3;
    histogram[ColourKey(c[0], c[1], c[2])] = 0;
  }
  const uint32_t n = count - low - high;
  std::vector<uint32_t> colours;
  for (uint32_t key = 0; key < kColourKeys; ++key)
    if (histogram[key]) colours.push_back(key);
  if (colours.empty()) return 0;

  std::vector<PaletteBox> boxes(1);
  boxes[0].count = uint32_t(colours.size());
  Moments all;
  for (uint32_t key : colours) all.Add(key, histogram[key]);
  boxes[0].mean = all.Mean();
  boxes[0].error = all.Error(boxes[0].mean);
  // The box count never exceeds n, so push_back never reallocates inside the loop.
  boxes.reserve(n);
  char text[64];
  // Each pass begins with j + 1 boxes and finds the split of the newest box, j. The loop ends on
  // cancellation, when no split helps, or at n boxes; with n of 1 it never runs.
  for (uint32_t j = 0; n > 1; ++j) {
    // Example: n = 16 gives 1% at j = 0 and 94% at j = 15.
    std::snprintf(text, sizeof text, "Reducing the number of colors (%i%%)...",
                  int(j * 100 / n + 1));
    if (Cancelled(callback, text, j == 0 ? kReportInformation : kReportProgress)) break;
    detail::BestSplitFast(&boxes[j], colours.data(), histogram);
    uint32_t chosen = 0;
    // The box with the largest reduction wins, and the lowest index wins ties.
    for (uint32_t b = 1; b <= j; ++b)
      if (Reduction(boxes[b]) > Reduction(boxes[chosen])) chosen = b;
    if (!boxes[chosen].split.insideCount || Reduction(boxes[chosen]) == 0) break;
    PaletteBox& split = boxes[chosen];
    Partition(&split, colours.data());
    PaletteBox outside;
    // After Partition the inside colours come first, so the new box takes the rest of the range
    // and the split box keeps the inside side.
    outside.start = split.start + split.split.insideCount;
    outside.count = split.count - split.split.insideCount;
    outside.mean = split.split.outsideMean;
    outside.error = split.split.outsideError;
    split.count = split.split.insideCount;
    split.mean = split.split.insideMean;
    split.error = split.split.insideError;
    boxes.push_back(outside);
    if (boxes.size() >= n) break;
    // Only the shrunk box needs a new split here; the new box gets its split as boxes[j] in the
    // next pass.
    detail::BestSplitFast(&boxes[chosen], colours.data(), histogram);
  }

  const uint32_t made = uint32_t(boxes.size());
  std::vector<uint8_t> made_colours(size_t(made) * 3);
  for (uint32_t b = 0; b < made; ++b) {
    // Each mean is packed as red << 16 | green << 8 | blue.
    made_colours[b * 3] = uint8_t(boxes[b].mean >> 16);
    made_colours[b * 3 + 1] = uint8_t(boxes[b].mean >> 8);
    made_colours[b * 3 + 2] = uint8_t(boxes[b].mean);
  }
  if (callback) callback("Minimizing palette changes...", kReportInformation);
  // The made colours, which may number fewer than n, are matched to the n slots after the low kept
  // ones. The count made is returned.
  PaletteMatchSlots(palette, first + low, made_colours.data(), n, made, usage);
  return made;
}

}  // namespace vexa::media
