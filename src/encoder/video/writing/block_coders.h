// The plane encoder's coders of Run and Pattern blocks: they stage the
// block's values, write its inline bits and give the block as the decoder
// will paint it.
#pragma once
#include <cstdint>

#include "encoder/video/writing/value_streams.h"

// A Run block of 64 samples (raster order); parameter = 256 x scan number +
// grouping tolerance. Stages Colors and Runs values, writes the 4-bit scan
// and one bit per run, and gives the grouped samples in raster order.
void VexaCodeRunBlock(const uint8_t samples[64], uint32_t parameter, VexaValueStream& colors,
                      VexaColorCoding& colorCoding, VexaValueStream& runs,
                      VexaBitWriter& inlineBits, uint8_t coded[64]);
// A Pattern block; parameter = lower colour + 256 x upper colour. Stages the
// colour of at least half the samples first, then the other, and the eight
// row bytes to match; gives the two-colour block.
void VexaCodePatternBlock(const uint8_t samples[64], uint32_t parameter, VexaValueStream& colors,
                          VexaColorCoding& colorCoding, VexaValueStream& patterns,
                          uint8_t coded[64]);
