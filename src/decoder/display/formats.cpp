/*
 * Turns display facts into the values the display surface works with. A style number becomes its
 * name and YUV fourcc, and a DirectDraw pixel format becomes a VexaPixelFormat code. Effects
 * capability bits become overlay and off-screen scale masks, and the primary's masks become an
 * overlay colour key. A depth code becomes the depths to try, and a video width becomes a DIB
 * section layout. None of these functions keeps state between calls; the only tables are constant.
 */
#include "decoder/display/formats.h"

namespace {

// Indexed by blit style number; entry 0 has no name.
constexpr const char* kStyleNames[kVexaBlitStyleCount] = {
    nullptr,
    "DirectDraw primary surface",
    "DIB Section",
    "DirectDraw YV12 overlay",
    "DirectDraw YUY2 overlay",
    "DirectDraw UYVY overlay",
    "DirectDraw YV12 off-screen surface",
    "DirectDraw YUY2 off-screen surface",
    "DirectDraw UYVY off-screen surface",
    "DirectDraw RGB off-screen video surface",
    "DirectDraw RGB off-screen system surface",
};

constexpr uint32_t LowestBit(uint32_t mask) {
  // mask & -mask keeps only the lowest set bit, e.g. 0xF800 gives 0x800; a zero mask gives 0.
  return mask & (~mask + 1);
}

}  // namespace

const char* VexaBlitStyleName(uint32_t style) {
  // Numbers past the table give null instead of reading beyond it.
  return style < kVexaBlitStyleCount ? kStyleNames[style] : nullptr;
}

// The overlay and off-screen styles of one YUV kind share a fourcc.
uint32_t VexaBlitStyleFourcc(uint32_t style) {
  switch (style) {
    case kVexaBlitOverlayYv12:
    case kVexaBlitOffscreenYv12:
      return VexaFourcc('Y', 'V', '1', '2');
    case kVexaBlitOverlayYuy2:
    case kVexaBlitOffscreenYuy2:
      return VexaFourcc('Y', 'U', 'Y', '2');
    case kVexaBlitOverlayUyvy:
    case kVexaBlitOffscreenUyvy:
      return VexaFourcc('U', 'Y', 'V', 'Y');
    default:
      return 0;
  }
}

uint32_t VexaSurfacePixelFormat(const VexaSurfaceFormat& f) {
  // A fourcc surface is judged by its fourcc alone; the bit count is not looked at.
  if (f.fourcc) {
    if (f.fourcc == VexaFourcc('Y', 'U', 'Y', '2')) return kVexaYuy2;
    if (f.fourcc == VexaFourcc('U', 'Y', 'V', 'Y')) return kVexaUyvy;
    if (f.fourcc == VexaFourcc('Y', 'V', '1', '2')) return kVexaYv12;
    return kVexaFormatUnsupported;
  }
  switch (f.bits) {
    case 8:
      return kVexaPalette8;
    case 24:
      // A red mask of 0xFF0000 picks the Bgr code; any other red mask gives the Rgb code.
      return f.red == 0xFF0000 ? kVexaBgr24 : kVexaRgb24;
    case 32:
      // At 32 bits a nonzero alpha mask picks the four-channel codes.
      if (f.alpha) return f.red == 0xFF0000 ? kVexaBgra32 : kVexaRgba32;
      return f.red == 0xFF0000 ? kVexaBgr32 : kVexaRgb32;
    case 16:
      break;
    default:
      return kVexaFormatUnsupported;
  }
  struct Masks {
    uint32_t red, green, blue, alpha, format;
  };
  // All four masks must match exactly, so 0x7C00/0x3E0/0x1F reads as Argb1555 with alpha mask
  // 0x8000 and as Rgb555 with none.
  static constexpr Masks k16[] = {
      {0xF800, 0x7E0, 0x1F, 0, kVexaRgb565}, {0x7C00, 0x3E0, 0x1F, 0x8000, kVexaArgb1555},
      {0x7C00, 0x3E0, 0x1F, 0, kVexaRgb555}, {0xFC00, 0x3E0, 0x1F, 0, kVexaRgb655},
      {0xFC00, 0x3F0, 0xF, 0, kVexaRgb664},  {0xF00, 0xF0, 0xF, 0xF000, kVexaArgb4444},
  };
  for (const Masks& m : k16)
    if (f.red == m.red && f.green == m.green && f.blue == m.blue && f.alpha == m.alpha)
      return m.format;
  return kVexaFormatUnsupported;
}

VexaScaleMasks VexaScaleMasksFromCaps(uint32_t caps) {
  // Per axis and direction: the arbitrary capability, the integer one, and
  // the scale-kind bits each allows.
  struct Row {
    uint32_t overlayArbitrary, overlayInteger, blitArbitrary, blitInteger, arbitrary, integer;
  };
  static constexpr Row kRows[] = {
      {kVexaFxOverlayStretchX, kVexaFxOverlayStretchXInt, kVexaFxBlitStretchX,
       kVexaFxBlitStretchXInt, 0xC0000000u, 0x80000000u},
      {kVexaFxOverlayShrinkX, kVexaFxOverlayShrinkXInt, kVexaFxBlitShrinkX, kVexaFxBlitShrinkXInt,
       0x30000000, 0x20000000},
      {kVexaFxOverlayStretchY, kVexaFxOverlayStretchYInt, kVexaFxBlitStretchY,
       kVexaFxBlitStretchYInt, 0x0C000000, 0x08000000},
      {kVexaFxOverlayShrinkY, kVexaFxOverlayShrinkYInt, kVexaFxBlitShrinkY, kVexaFxBlitShrinkYInt,
       0x03000000, 0x02000000},
  };
  // Each capability bit ORs its scale-kind bits into the overlay or off-screen mask. An arbitrary
  // row's bits contain its integer bit (0xC0000000 includes 0x80000000), so arbitrary stretching
  // also allows integer stretching.
  VexaScaleMasks m{0, 0};
  for (const Row& r : kRows) {
    if (caps & r.overlayArbitrary) m.overlay |= r.arbitrary;
    if (caps & r.overlayInteger) m.overlay |= r.integer;
    if (caps & r.blitArbitrary) m.offscreen |= r.arbitrary;
    if (caps & r.blitInteger) m.offscreen |= r.integer;
  }
  return m;
}

uint32_t VexaOverlayColorKey(uint32_t displayBits, const VexaSurfaceFormat& primary) {
  // For a 5-6-5 primary (red 0xF800, blue 0x1F) the key is 0x800 + 0x1 = 0x801.
  if (displayBits == 8) return 253;
  return LowestBit(primary.red) + LowestBit(primary.blue);
}

uint32_t VexaDepthSequence(uint32_t code, uint32_t depths[3]) {
  // A plain depth code asks only for itself, and codes 1 to 3 give fixed orders to try. Any other
  // code returns 0 and leaves depths unwritten.
  switch (code) {
    case 8:
    case 16:
    case 24:
    case 32:
      depths[0] = code;
      return 1;
    case 1:
      depths[0] = 16, depths[1] = 32, depths[2] = 24;
      return 3;
    case 2:
      depths[0] = 32, depths[1] = 24, depths[2] = 16;
      return 3;
    case 3:
      depths[0] = 32, depths[1] = 24;
      return 2;
    default:
      return 0;
  }
}

VexaDibLayout VexaDibLayoutFor(uint32_t videoWidth, uint32_t bytesPerPixel, bool display565) {
  VexaDibLayout d{};
  // Pixels per 32-byte step: 16 at 2 bytes, 32 at 3, 8 at 4.
  uint32_t step = bytesPerPixel == 3 ? 32 : 32 / bytesPerPixel;
  // E.g. a width of 100 at 2 bytes rounds up to 112, which is 7 steps of 16; at 3 bytes it rounds
  // to 128, giving a pitch of 384. The 64-bit sum keeps widths near the 32-bit limit from
  // wrapping.
  d.width = uint32_t((uint64_t(videoWidth) + step - 1) / step * step);
  // Rounds each row up to 4 bytes; after the width rounding above the row length already is a
  // multiple of 4.
  d.pitch = (d.width * bytesPerPixel + 3) & ~3u;
  // At 2 bytes per pixel the masks follow the display's own 16-bit layout, which display565
  // reports.
  if (bytesPerPixel == 2) {
    if (display565) {
      d.masks[0] = 0xF800, d.masks[1] = 0x7E0, d.masks[2] = 0x1F, d.pixelFormat = kVexaRgb565;
    } else {
      d.masks[0] = 0x7C00, d.masks[1] = 0x3E0, d.masks[2] = 0x1F, d.pixelFormat = kVexaRgb555;
    }
  } else {
    // Both 3 and 4 bytes per pixel use the 8-8-8 masks.
    d.masks[0] = 0xFF0000, d.masks[1] = 0xFF00, d.masks[2] = 0xFF;
    d.pixelFormat = bytesPerPixel == 3 ? kVexaBgr24 : kVexaBgr32;
  }
  return d;
}
