// Test pictures for the still-image kit: descriptors filled with a pattern
// that touches every bit of each pixel, and their comparison.
#pragma once
#include <cstdint>
#include <string>

#include "qelutil.h"

namespace vexatest {

// Allocates an image and fills it: indices cycling through 2^bits values,
// colours and alpha from the position. The palette is a colour ramp.
void MakePatternImage(QELImage* image, uint32_t width, uint32_t height, uint32_t bits);
// A smooth picture for lossy formats: ramps in each colour.
void MakeGradientImage(QELImage* image, uint32_t width, uint32_t height);
// Compares two images over the first image's size, after mapping indexed
// pixels through their palettes; alpha is compared when withAlpha. Returns ""
// when equal, else where they first differ.
std::string CompareImages(const QELImage& a, const QELImage& b, bool withAlpha, int tolerance = 0);
// The mean absolute difference of the colour channels (for lossy formats).
double MeanDifference(const QELImage& a, const QELImage& b);
// The top-down pixel (B, G, R, A) of an image; indexed pixels through the palette.
uint32_t PixelAt(const QELImage& image, uint32_t x, uint32_t y);

}  // namespace vexatest
