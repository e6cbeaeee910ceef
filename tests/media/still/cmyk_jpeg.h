// A CMYK JPEG in the Adobe form (ink stored inverted, 255 is no ink, coded as
// YCCK): 16 x 16 pixels, four 8 x 8 blocks of the inks below, left to right
// and top to bottom. Written with libjpeg, so only in the native build; the
// Windows tests read the copy kept under tests/media/fixtures/native.
#pragma once
#include <cstdint>
#include <string>

namespace vexatest {

struct Ink {
  uint8_t c, m, y, k;
  uint32_t bgr;  // the colour it prints, as PixelAt gives it
};
constexpr Ink kCmykInks[4] = {{0, 255, 255, 0, 0xFF0000},    // magenta and yellow: red
                              {255, 255, 255, 0, 0x000000},  // full ink
                              {0, 0, 0, 0, 0xFFFFFF},        // no ink
                              {0, 0, 0, 128, 0x7F7F7F}};     // half black

#if !defined(_WIN32)
bool WriteCmykJpeg(const std::string& name);
#endif

}  // namespace vexatest
