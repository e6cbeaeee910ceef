// The choice of a code table for one bundle (or one Colors context) from the
// counts of its sixteen values, and the description the plane header carries
// for it.
#pragma once
#include <cstdint>

#include "encoder/video/writing/bit_writer.h"

// Per value: its code's length and its bits in stream order (bit 0 first).
struct VexaValueCodes {
  uint8_t length[16];
  uint32_t bits[16];
};

// A description: table t; for t > 0 either an explicit list (the first k + 1
// values of order) or merge decisions of depth D.
struct VexaTableDescription {
  uint32_t table;
  uint32_t isExplicit;
  uint32_t k;              // explicit: count - 1
  uint32_t depth;          // merge: D
  uint64_t decisions;      // merge: the decision bits, the first at bit 0
  uint32_t decisionCount;  // merge: how many
  uint8_t order[16];       // symbol s stands for value order[s]
};

// The 16 values by falling count; equal counts keep ascending value order.
void VexaRankByCount(const uint32_t counts[16], uint8_t ranking[16]);
// The cost in bits of coding the counts with table t, the description
// included but not the 4-bit table number and the explicit bit; fills the
// cheapest description for t.
uint64_t VexaCostCodeTable(uint32_t t, const uint32_t counts[16], const uint8_t ranking[16],
                           VexaTableDescription& description);
// Chooses the cheapest table (the smaller number among equals), writes its
// description and sets the codes of the sixteen values. The tables' costs
// share the explicit lists' counts and only the winner's description is
// made; the plain version costs every table with VexaCostCodeTable and is the
// reference of the tests.
void VexaChooseCodeTable(const uint32_t counts[16], VexaBitWriter& w, VexaValueCodes& codes);
void VexaChooseCodeTablePlain(const uint32_t counts[16], VexaBitWriter& w, VexaValueCodes& codes);
