// The block records that the trials fill and the bit allocation chooses
// from: one per 8x8 block of each plane (and one per 16x16 area in the
// trials' work area). The plane encoder reads the chosen type and parameter
// and the motion offsets.
#pragma once
#include <cstdint>

// One trial's outcome, packed without gaps in trial lists.
#pragma pack(push, 1)
struct VexaBlockCandidate {
  uint32_t rate;        // 1/256 bit
  uint32_t distortion;  // sum of squared errors
  uint16_t parameter;
  uint8_t type;  // VexaBlockType
};
#pragma pack(pop)
static_assert(sizeof(VexaBlockCandidate) == 11);

inline constexpr uint32_t kVexaMaxCandidates = 32;

struct VexaBlockRecord {
  uint32_t stepRate;  // rate of the next step along the list (bit allocation)
  int8_t chosen;      // index of the candidate chosen so far
  uint8_t count;      // candidates, 0 to 32 (0 to 31 for areas)
  int8_t dx, dy;      // motion vector of the search (8x8 records of inter frames)
  uint8_t types[kVexaMaxCandidates];
  uint16_t parameters[kVexaMaxCandidates];
  uint32_t rates[kVexaMaxCandidates];
  uint32_t distortions[kVexaMaxCandidates];
  // The chosen candidate. For a Scaled area the upper-left record carries
  // type 1 (Scaled) and the area's parameter, the upper-right record's type is
  // the area's sub-type, and the two records below carry type 1.
  uint32_t chosenParameter;
  uint32_t chosenRate;
  uint32_t chosenDistortion;
  uint32_t chosenType;
};
