/*
 * Codes one 8x8 block either as runs along one of the run scans or as a two-colour pattern. Both
 * coders stage colours into the shared Colors stream through one VexaColorCoding, put runs or row
 * bytes into their own streams, and fill coded, in raster order, with the block the staged values
 * describe.
 */
#include "encoder/video/writing/block_coders.h"

#include "decoder/video/tables.h"
#include "encoder/video/kernels/block_helpers.h"

void VexaCodeRunBlock(const uint8_t samples[64], uint32_t parameter, VexaValueStream& colors,
                      VexaColorCoding& colorCoding, VexaValueStream& runs,
                      VexaBitWriter& inlineBits, uint8_t coded[64]) {
  const uint32_t scanNumber = (parameter >> 8) & 15;
  const uint8_t* scan = VexaRunScans[scanNumber];
  uint8_t v[64], g[64];
  for (int i = 0; i < 64; ++i) v[i] = samples[scan[i]];
  VexaGroupRuns(v, parameter & 255, g);
  VexaBitPut(inlineBits, scanNumber, 4);
  uint32_t p = 0;
  // Each step compares g[p] with g[p + 1]. The runs end with p at 64, or at 63 when a single
  // position is left over.
  while (p < 63) {
    uint32_t len;
    if (g[p] == g[p + 1]) {  // an equal run: one colour
      len = 2;
      while (len < 16 && p + len < 64 && g[p + len] == g[p]) ++len;
      VexaStageColor(colors, colorCoding, g[p]);
      VexaBitPut1(inlineBits, 1);
    } else {  // a literal run: one colour per sample, up to where an equal pair starts
      len = 0;
      // With g = 5, 7, 3, 3 from p: k = 0 gives len 1, and k = 1 sees g[2] == g[3] and stops at
      // len 2. So 5 and 7 go as literals, and the equal run starts at the 3.
      for (uint32_t k = p;; ++k) {
        ++len;
        if (len == 16 || k == 63) break;
        if (k < 62 && g[k + 1] == g[k + 2]) break;
      }
      for (uint32_t i = p; i < p + len; ++i) VexaStageColor(colors, colorCoding, g[i]);
      VexaBitPut1(inlineBits, 0);
    }
    VexaStageRun(runs, len - 1);
    p += len;
  }
  // When a run ends at 62, the last sample gets its colour but no run value and no run bit.
  if (p == 63) VexaStageColor(colors, colorCoding, g[63]);  // the lone last position
  for (int i = 0; i < 64; ++i) coded[scan[i]] = g[i];
}

void VexaCodePatternBlock(const uint8_t samples[64], uint32_t parameter, VexaValueStream& colors,
                          VexaColorCoding& colorCoding, VexaValueStream& patterns,
                          uint8_t coded[64]) {
  const int32_t c = static_cast<int32_t>(parameter & 255),
                u = static_cast<int32_t>((parameter >> 8) & 255);
  uint8_t rows[8] = {};
  uint32_t lower = 0;
  for (int i = 0; i < 64; ++i) {
    const int32_t s = samples[i];
    const int32_t dc = s > c ? s - c : c - s, du = s > u ? s - u : u - s;
    if (dc < du) {
      coded[i] = static_cast<uint8_t>(c);
      ++lower;
    } else {
      coded[i] = static_cast<uint8_t>(u);
      rows[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    }
  }
  // Staging the majority colour first makes its samples the 0 bits. With 20 lower samples, u goes
  // first and the rows are inverted so that u's samples read 0.
  const bool asTheyAre = lower >= 32;
  VexaStageColor(colors, colorCoding, static_cast<uint32_t>(asTheyAre ? c : u));
  VexaStageColor(colors, colorCoding, static_cast<uint32_t>(asTheyAre ? u : c));
  for (int y = 0; y < 8; ++y) VexaStagePattern(patterns, asTheyAre ? rows[y] : rows[y] ^ 0xFFu);
}
