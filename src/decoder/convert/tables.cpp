// The value tables, the channel layout with its derived shifts and masks, the
// channel tables, and the writers and converter wrappers of the scale modes.
#include <cstring>

#include "decoder/convert/rows.h"

namespace {

// Luma below 16 maps to 0 and luma from 235 up maps to 255. In between, (y - 16) * 76392 >> 16
// stretches the range, so 128 gives 130 and 234 gives 254.
constexpr std::array<uint8_t, 256> MakeLuma() {
  std::array<uint8_t, 256> t{};
  for (int y = 0; y < 256; ++y) {
    if (y < 16)
      t[y] = 0;
    else if (y >= 235)
      t[y] = 255;
    else
      t[y] = static_cast<uint8_t>(((y - 16) * 76392) >> 16);
  }
  return t;
}

constexpr std::array<int8_t, 256> MakeChroma() {
  std::array<int8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    int p = (c - 128) * 26572;  // arithmetic shift: rounds toward minus infinity
    // Negative products are floored explicitly, so c = 0 gives -52 and c = 255 gives 51, both
    // within int8_t.
    t[c] = static_cast<int8_t>(p >= 0 ? p >> 16 : -((-p + 65535) >> 16));
  }
  return t;
}

int Clamp255(int i) {
  return i < 0 ? 0 : (i > 255 ? 255 : i);
}

int NonNegative(int v) {
  return v < 0 ? 0 : v;
}

}  // namespace

const std::array<uint8_t, 256> kVexaLumaTable = MakeLuma();
const std::array<int8_t, 256> kVexaChromaTable = MakeChroma();

// Returns false without doing any work when an equal layout is already set. Each shift is position
// - reduction + largest reduction, floored at 0. For table row 8 (positions 10, 5, 0, reductions
// 3) the shifts are 10, 5 and 0.
bool VexaSetRgbLayout(VexaConverterState& st, const VexaChannelLayout& l) {
  if (st.layoutSet && std::memcmp(&st.layout, &l, sizeof l) == 0) return false;
  st.layout = l;
  st.layoutSet = true;
  uint32_t m = l.redReduction;
  if (l.greenReduction > m) m = l.greenReduction;
  if (l.blueReduction > m) m = l.blueReduction;
  st.largestReduction = m;
  st.redShift = NonNegative(int(l.redPosition) - l.redReduction + int(m));
  st.greenShift = NonNegative(int(l.greenPosition) - l.greenReduction + int(m));
  st.blueShift = NonNegative(int(l.bluePosition) - l.blueReduction + int(m));
  st.alphaShift = NonNegative(int(l.alphaPosition) - l.alphaReduction);
  st.alphaMask = ((0x00FF00FFu >> l.alphaReduction) & 0x00FF00FFu) << l.alphaPosition;
  st.rgbMask = (0xFFu << l.redPosition) | (0xFFu << l.greenPosition) | (0xFFu << l.bluePosition);
  return true;
}

bool VexaSetPackedLayout(VexaConverterState& st, const VexaChannelLayout& l) {
  return VexaSetRgbLayout(st, l);
}

// The tables are rebuilt only when the layout differs from the one last built. Index k stands for
// k + kVexaTableLow clamped to 0-255. When no channel's position exceeds its reduction, as in row
// 0, the entries are 8-bit channel bits already in place. Otherwise they are 32-bit values shifted
// by the derived shifts.
void VexaBuildClampTables(VexaConverterState& st) {
  const VexaChannelLayout& l = st.layout;
  if (st.tablesBuilt && std::memcmp(&st.tablesLayout, &l, sizeof l) == 0) return;
  bool palette = int(l.redPosition) - l.redReduction <= 0 &&
                 int(l.greenPosition) - l.greenReduction <= 0 &&
                 int(l.bluePosition) - l.blueReduction <= 0;
  st.paletteTables = palette;
  st.tablesBuilt = true;
  st.tablesLayout = l;
  const uint8_t positions[3] = {l.redPosition, l.greenPosition, l.bluePosition};
  const uint8_t reductions[3] = {l.redReduction, l.greenReduction, l.blueReduction};
  const uint32_t shifts[3] = {st.redShift, st.greenShift, st.blueShift};
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < kVexaTableSize; ++k) {
      int v = Clamp255(k + kVexaTableLow);
      if (palette)
        st.channel8[c][k] = static_cast<uint8_t>((v >> reductions[c]) << positions[c]);
      else
        st.channel[c][k] = uint32_t(v >> st.largestReduction) << shifts[c];
    }
  }
}

// Returns the end of the first write, so the caller advances as if for one row.
uint8_t* VexaWriteTwice(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                        const uint8_t* end) {
  uint8_t* after = ctx->state->wrappedWriter(ctx, dest, start, end);
  ctx->state->wrappedWriter(ctx, dest + ctx->rowStep, start, end);
  return after;
}

uint8_t* VexaWriteDoubledTwice(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                               const uint8_t* end) {
  uint8_t* after = ctx->state->doublingWriter(ctx, dest, start, end);
  ctx->state->doublingWriter(ctx, dest + ctx->rowStep, start, end);
  return after;
}

// Runs the converter twice from the same context, the second time one row lower (and the chroma
// planes by chromaRowStep when present). It then restores the state from after the first run, so
// the pointers advance as for a single row.
uint32_t VexaConvertTwice(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  const VexaRowContext before = *ctx;
  uint32_t left = ctx->state->plainConverter(ctx, count, sourceX);
  const VexaRowContext after = *ctx;
  *ctx = before;
  ctx->dest += ctx->rowStep;
  if (ctx->destV) ctx->destV += ctx->chromaRowStep;
  if (ctx->destU) ctx->destU += ctx->chromaRowStep;
  ctx->state->plainConverter(ctx, count, sourceX);
  *ctx = after;
  return left;
}
