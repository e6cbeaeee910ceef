// Processor features and the two feature words: the detected one and the
// enabled one that chooses the code paths of converters and decoders.
#pragma once
#include <cstdint>

#include "common/api.h"

enum VexaPlatformFeatures : uint32_t {
  kVexaFeatureMMX = 1,
  kVexaFeature3DNow = 2,
  kVexaFeatureSSE = 4,
  kVexaFeatureSSE2 = 8,
  kVexaFeaturesDetected = 0x80000000u,
};

// Feature bits from the raw identification results (bit 31 not set).
uint32_t VexaFeatureBitsFrom(bool idFlagToggles, uint32_t leaf1Edx, uint32_t extendedMax,
                             uint32_t extended1Edx);
// Detects the processor's features (bit 31 not set).
uint32_t VexaDetectPlatformFeatures();

// The enabled word, detecting first when detection has not run yet.
uint32_t VexaEnabledFeatures();

// enabled = (start | (detected & enable)) & ~(detected & disable); returns it.
VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaControlPlatformFeatures(uint32_t enable, uint32_t disable);

// The detected and enabled words, for the logic above and its tests.
struct VexaFeatureWords {
  uint32_t detected;
  uint32_t enabled;
};
uint32_t VexaEnsureFeatureWords(VexaFeatureWords& words, uint32_t (*detect)());
uint32_t VexaControlFeatureWords(VexaFeatureWords& words, uint32_t (*detect)(), uint32_t enable,
                                 uint32_t disable);
