/*
 * Installs the converter set of a copy into a VexaConverterState. VexaSelectConverter tries a
 * null-ended selector list in order. Each selector reads the format from the low four bits of
 * flags and either declines with 0 before touching the state, or calls a helper. The helper sets
 * the layout from kLayouts, then the shape, then the scale wiring, then dither and, on the plain
 * path, the clamp tables. Each later step reads what an earlier one stored, so that order must be
 * kept.
 */
#include "decoder/convert/select.h"

#include "common/features.h"
#include "decoder/convert/palette8.h"
#include "decoder/convert/pixel_formats.h"
#include "decoder/convert/rgb16.h"
#include "decoder/convert/rgb32.h"
#include "decoder/convert/yuv420.h"
#include "decoder/convert/yuv422.h"

namespace {

// One row per format: the red, green and blue bit positions, the right shifts that reduce each
// 8-bit channel for the plain and vector converters, and the alpha position and reduction. Traced
// through VexaBuildClampTables, row 0 keeps 3 red bits at bit 0, 3 green bits at bit 3 and 2 blue
// bits at bit 6.
struct LayoutRow {
  uint8_t r, g, b;    // positions
  uint8_t plain[3];   // reductions of the plain converters
  uint8_t vector[3];  // reductions of the vector converters (12-bit values)
  uint8_t alphaPosition, alphaReduction;
};

// Indexed by pixel format (13-15 unused).
constexpr LayoutRow kLayouts[16] = {
    {0, 3, 6, {5, 5, 6}, {9, 9, 10}, 0, 0},   // 0 palette
    {16, 8, 0, {0, 0, 0}, {0, 0, 0}, 24, 0},  // 1
    {0, 8, 16, {0, 0, 0}, {0, 0, 0}, 24, 0},  // 2
    {16, 8, 0, {0, 0, 0}, {0, 0, 0}, 24, 0},  // 3
    {0, 8, 16, {0, 0, 0}, {0, 0, 0}, 24, 0},  // 4
    {16, 8, 0, {0, 0, 0}, {0, 0, 0}, 24, 0},  // 5
    {0, 8, 16, {0, 0, 0}, {0, 0, 0}, 24, 0},  // 6
    {8, 4, 0, {4, 4, 4}, {8, 8, 8}, 12, 4},   // 7
    {10, 5, 0, {3, 3, 3}, {7, 7, 7}, 15, 7},  // 8
    {10, 5, 0, {3, 3, 3}, {7, 7, 7}, 15, 7},  // 9
    {11, 5, 0, {3, 2, 3}, {7, 6, 7}, 0, 0},   // 10
    {10, 5, 0, {2, 3, 3}, {6, 7, 7}, 0, 0},   // 11
    {10, 4, 0, {2, 2, 4}, {6, 6, 8}, 0, 0},   // 12
    {},
    {},
    {},
};

bool VectorEnabled() {
  return (VexaEnabledFeatures() & kVexaFeatureSSE2) != 0;
}

// Palette8 and every value from kVexaArgb4444 on go through VexaSetPackedLayout, the rest through
// VexaSetRgbLayout. The callers here ignore the returned change flag.
bool SetLayout(VexaConverterState& st, uint32_t format, bool vector) {
  const LayoutRow& row = kLayouts[format];
  const uint8_t* red = vector ? row.vector : row.plain;
  VexaChannelLayout l = {row.r,  row.g,  row.b, row.alphaPosition, row.alphaReduction,
                         red[0], red[1], red[2]};
  return format == kVexaPalette8 || format >= kVexaArgb4444 ? VexaSetPackedLayout(st, l)
                                                            : VexaSetRgbLayout(st, l);
}

// Each channel gets offsets 0, s/2, s/4 and 3s/4 from its step s, so s = 8 gives 0, 4, 2, 6.
void SetPlainDither(VexaConverterState& st, const uint32_t steps[3]) {
  for (int g = 0; g < 3; ++g) {
    int32_t s = int32_t(steps[g]);
    st.dither[g][0] = 0;
    st.dither[g][1] = s / 2;
    st.dither[g][2] = s / 4;
    st.dither[g][3] = 3 * s / 4;
  }
}

// Vector words: (even | odd << 16) per row phase; a step of 0 gives bare biases.
void SetVectorDither(VexaConverterState& st, const uint32_t steps[3]) {
  // Entries 0-1 pack bias and bias + s/2, and entries 2-3 pack bias + s/4 and bias + 3s/4, with
  // the even value in the low half and the odd value in the high half. For s = 128 the words add 0
  // and 64, then 32 and 96.
  const int32_t bias[3] = {kVexaBiasRed, kVexaBiasGreen, kVexaBiasBlue};
  for (int g = 0; g < 3; ++g) {
    int32_t s = int32_t(steps[g]), b = bias[g];
    int32_t phase0 = int32_t(uint32_t(b) | uint32_t(b + s / 2) << 16);
    int32_t phase1 = int32_t(uint32_t(b + s / 4) | uint32_t(b + 3 * s / 4) << 16);
    st.dither[g][0] = st.dither[g][1] = phase0;
    st.dither[g][2] = st.dither[g][3] = phase1;
  }
}

// plainConverter keeps the unwrapped converter that VexaInstallScaleWriters restores and
// VexaConvertTwice calls, so a wrapper never ends up wrapping itself.
void SetShape(VexaConverterState& st, uint32_t bytes, uint32_t shift, bool intermediate,
              VexaRowConverter convert, VexaRowWriter writer, VexaRowWriter doubling) {
  st.bytesPerPixel = bytes;
  st.intermediateShift = shift;
  st.intermediate = intermediate;
  st.plainConverter = convert;
  st.converter = convert;
  st.writer = writer;
  st.doublingWriter = doubling;
}

// These formats have zero reductions, so the dither steps are zero and the vector words are bare
// biases. Formats up to kVexaRgb24 are packed to three bytes per pixel and marked intermediate.
int SelectRgb(VexaConverterState& st, uint32_t flags, bool alphaSet, bool vector) {
  uint32_t format = flags & kVexaCopyFormatMask;
  const VexaRgb32Rows& rows = vector ? kVexaRgb32RowsSse2 : kVexaRgb32RowsPlain;
  SetLayout(st, format, vector);
  VexaRowConverter convert = alphaSet ? rows.convertAlpha : rows.convert;
  if (format <= kVexaRgb24)
    SetShape(st, 3, 2, true, convert, rows.pack24, rows.pack24Double);
  else
    SetShape(st, 4, 2, false, convert, rows.copy, rows.copyDouble);
  VexaInstallScaleWriters(st, VexaScaleModeOf(flags));
  const uint32_t none[3] = {0, 0, 0};
  if (vector) {
    SetVectorDither(st, none);
  } else {
    // The clamp tables read the layout and the shifts that SetLayout derived, so they must be
    // built after it.
    VexaBuildClampTables(st);
    SetPlainDither(st, none);
  }
  return 1;
}

// For table row 10, the plain reductions 3, 2, 3 give one shared step of 8 (offsets 0, 4, 2, 6).
// The vector reductions 7, 6, 7 give per-channel steps of 128, 64 and 128.
int SelectRgb16(VexaConverterState& st, uint32_t flags, bool alphaSet, bool vector) {
  uint32_t format = flags & kVexaCopyFormatMask;
  const VexaRgb16Rows& rows = vector ? kVexaRgb16RowsSse2 : kVexaRgb16RowsPlain;
  SetLayout(st, format, vector);
  SetShape(st, 2, 1, false, alphaSet ? rows.convertAlpha : rows.convert, rows.copy,
           rows.copyDouble);
  VexaInstallScaleWriters(st, VexaScaleModeOf(flags));
  if (vector) {
    const VexaChannelLayout& l = st.layout;
    const uint32_t steps[3] = {1u << l.redReduction, 1u << l.greenReduction, 1u << l.blueReduction};
    SetVectorDither(st, steps);
  } else {
    VexaBuildClampTables(st);
    const uint32_t s = 1u << st.largestReduction;
    const uint32_t steps[3] = {s, s, s};  // only the red group is read
    SetPlainDither(st, steps);
  }
  return 1;
}

// The plain reductions 5, 5, 6 give steps of 32, 32 and 64, so the red offsets are 0, 16, 8 and
// 24.
int SelectPalette(VexaConverterState& st, uint32_t flags, bool vector) {
  const VexaPalette8Rows& rows = vector ? kVexaPalette8RowsSse2 : kVexaPalette8RowsPlain;
  SetLayout(st, kVexaPalette8, vector);
  SetShape(st, 1, 0, false, rows.convert, rows.copy, rows.copyDouble);
  VexaInstallScaleWriters(st, VexaScaleModeOf(flags));
  const VexaChannelLayout& l = st.layout;
  const uint32_t steps[3] = {1u << l.redReduction, 1u << l.greenReduction, 1u << l.blueReduction};
  if (vector) {
    SetVectorDither(st, steps);
  } else {
    VexaBuildClampTables(st);
    SetPlainDither(st, steps);
  }
  return 1;
}

// Byte rearrangement only, so no layout, dither or tables are set.
int SelectYuv422(VexaConverterState& st, uint32_t flags, bool vector) {
  const VexaYuv422Rows& rows = vector ? kVexaYuv422RowsSse2 : kVexaYuv422RowsPlain;
  bool uyvy = (flags & kVexaCopyFormatMask) == kVexaUyvy;
  SetShape(st, 2, 1, false, uyvy ? rows.uyvy : rows.yuy2, rows.copy,
           uyvy ? rows.uyvyDouble : rows.yuy2Double);
  VexaInstallScaleWriters(st, VexaScaleModeOf(flags));
  return 1;
}

// The range checks rely on the numeric order of the format constants.
bool IsAlphaFormat32(uint32_t f) {
  return f == kVexaBgra32 || f == kVexaRgba32;
}
bool IsAlphaFormat16(uint32_t f) {
  return f == kVexaArgb4444 || f == kVexaArgb1555;
}
bool IsRgb(uint32_t f) {
  return f >= kVexaBgr24 && f <= kVexaRgba32;
}
bool IsRgb16(uint32_t f) {
  return f >= kVexaArgb4444 && f <= kVexaRgb664;
}
bool IsYuv422(uint32_t f) {
  return f == kVexaYuy2 || f == kVexaUyvy;
}

}  // namespace

VexaConverterState& VexaGlobalConverterState() {
  static VexaConverterState state{};
  return state;
}

// Resetting converter from plainConverter first stops repeated calls from stacking wrappers. The
// double-width modes double destBytesPerPixel, switch to the doubling writer and force
// intermediate on.
void VexaInstallScaleWriters(VexaConverterState& st, uint32_t mode) {
  st.converter = st.plainConverter;
  if (mode == kVexaScaleDoubleWidth || mode == kVexaScaleDoubleBoth ||
      mode == kVexaScaleDoubleWidthInterlaced) {
    st.destBytesPerPixel = 2 * st.bytesPerPixel;
    st.writer = st.doublingWriter;
    st.intermediate = true;
  } else {
    st.destBytesPerPixel = st.bytesPerPixel;
  }
  if (mode == kVexaScaleDoubleBoth) {
    st.writer = VexaWriteDoubledTwice;
  } else if (mode == kVexaScaleDoubleHeight) {
    // An intermediate copy repeats the writer one rowStep lower. Otherwise the converter writes
    // the destination itself, so VexaConvertTwice runs it twice.
    if (st.intermediate) {
      st.wrappedWriter = st.writer;
      st.writer = VexaWriteTwice;
    } else {
      st.converter = VexaConvertTwice;
    }
  }
}

// Every selector declines before changing the state, so a later list entry can still take the
// copy. Without hasAlpha the alpha selectors decline, and the plain RGB selectors then accept the
// same format.
int VexaSelectRgb32AlphaSse2(VexaConverterState& st, uint32_t flags, bool hasAlpha) {
  if (!VectorEnabled() || !hasAlpha || !IsAlphaFormat32(flags & 15)) return 0;
  return SelectRgb(st, flags, true, true);
}

int VexaSelectRgbSse2(VexaConverterState& st, uint32_t flags, bool) {
  if (!VectorEnabled() || !IsRgb(flags & 15)) return 0;
  return SelectRgb(st, flags, false, true);
}

int VexaSelectRgb16AlphaSse2(VexaConverterState& st, uint32_t flags, bool hasAlpha) {
  if (!VectorEnabled() || !hasAlpha || !IsAlphaFormat16(flags & 15)) return 0;
  return SelectRgb16(st, flags, true, true);
}

int VexaSelectRgb16Sse2(VexaConverterState& st, uint32_t flags, bool) {
  if (!VectorEnabled() || !IsRgb16(flags & 15)) return 0;
  return SelectRgb16(st, flags, false, true);
}

int VexaSelectYuv422Sse2(VexaConverterState& st, uint32_t flags, bool) {
  if (!VectorEnabled() || !IsYuv422(flags & 15)) return 0;
  return SelectYuv422(st, flags, true);
}

int VexaSelectPalette8Sse2(VexaConverterState& st, uint32_t flags, bool) {
  if (!VectorEnabled() || (flags & 15) != kVexaPalette8) return 0;
  return SelectPalette(st, flags, true);
}

int VexaSelectRgb32Alpha(VexaConverterState& st, uint32_t flags, bool hasAlpha) {
  if (!hasAlpha || !IsAlphaFormat32(flags & 15)) return 0;
  return SelectRgb(st, flags, true, false);
}

int VexaSelectRgb(VexaConverterState& st, uint32_t flags, bool) {
  if (!IsRgb(flags & 15)) return 0;
  return SelectRgb(st, flags, false, false);
}

int VexaSelectRgb16Alpha(VexaConverterState& st, uint32_t flags, bool hasAlpha) {
  if (!hasAlpha || !IsAlphaFormat16(flags & 15)) return 0;
  return SelectRgb16(st, flags, true, false);
}

int VexaSelectRgb16(VexaConverterState& st, uint32_t flags, bool) {
  if (!IsRgb16(flags & 15)) return 0;
  return SelectRgb16(st, flags, false, false);
}

int VexaSelectYuv422(VexaConverterState& st, uint32_t flags, bool) {
  if (!IsYuv422(flags & 15)) return 0;
  return SelectYuv422(st, flags, false);
}

// Sets no writers and skips VexaInstallScaleWriters. Doubling the width picks the byte-doubling
// row, and doubling the height wraps the row in VexaConvertTwice.
int VexaSelectYuv420(VexaConverterState& st, uint32_t flags, bool) {
  if ((flags & 15) != kVexaYv12) return 0;
  uint32_t mode = VexaScaleModeOf(flags);
  bool doubleWidth = mode == kVexaScaleDoubleWidth || mode == kVexaScaleDoubleBoth ||
                     mode == kVexaScaleDoubleWidthInterlaced;
  SetShape(st, 1, 0, false, doubleWidth ? VexaRowYv12Double : VexaRowYv12, nullptr, nullptr);
  st.destBytesPerPixel = doubleWidth ? 2 : 1;
  if (mode == kVexaScaleDoubleHeight || mode == kVexaScaleDoubleBoth)
    st.converter = VexaConvertTwice;
  return 1;
}

int VexaSelectPalette8(VexaConverterState& st, uint32_t flags, bool) {
  if ((flags & 15) != kVexaPalette8) return 0;
  return SelectPalette(st, flags, false);
}

// When no selector accepts, only converter is cleared. An empty list returns false at once.
bool VexaSelectConverter(VexaConverterState& st, uint32_t flags, bool hasAlpha,
                         const VexaConverterSelector* list) {
  VexaEnabledFeatures();  // detection on first use
  for (; *list; ++list)
    if ((*list)(st, flags, hasAlpha)) return true;
  st.converter = nullptr;
  return false;
}
