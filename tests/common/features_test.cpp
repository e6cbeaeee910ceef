/*
 * Checks how VexaFeatureBitsFrom turns identification register values into feature flags. It then
 * checks how the detected and enabled words respond to VexaEnsureFeatureWords and
 * VexaControlFeatureWords with a stub detector, and that the process-wide functions agree on the
 * running machine.
 */
#include "common/features.h"

#include <gtest/gtest.h>

namespace {

// The MMX, SSE and SSE2 bit positions in the EDX of CPUID leaf 1.
constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;

TEST(Features, DecodingOfTheIdentificationBits) {
  struct Case {
    bool toggles;
    uint32_t edx, extMax, extEdx, expect;
  } cases[] = {
      {false, kMmx | kSse | kSse2, 0x80000001u, 1u << 31, 0},
      {true, 0, 0, 0, 0},
      {true, kSse | kSse2, 0, 0, 0},  // SSE without MMX: nothing
      {true, kMmx, 0, 0, kVexaFeatureMMX},
      {true, kMmx | kSse2, 0, 0, kVexaFeatureMMX},  // SSE2 without SSE is not reported
      {true, kMmx | kSse, 0, 0, kVexaFeatureMMX | kVexaFeatureSSE},
      {true, kMmx | kSse | kSse2, 0, 0, 0xD},
      {true, kMmx, 0x80000000u, 1u << 31, kVexaFeatureMMX},  // extended leaf 1 absent
      {true, kMmx, 0x80000001u, 1u << 31, kVexaFeatureMMX | kVexaFeature3DNow},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VexaFeatureBitsFrom(c.toggles, c.edx, c.extMax, c.extEdx), c.expect)
        << c.edx << " " << c.extMax;
}

uint32_t DetectFull() {
  return 0xD;
}

TEST(Features, EnabledWordAndControl) {
  VexaFeatureWords w = {0, 0};
  // The top bit marks the word as detected, and the low bits are the full set 0xD.
  EXPECT_EQ(VexaEnsureFeatureWords(w, DetectFull), 0x8000000Du);
  EXPECT_EQ(w.detected, 0x8000000Du);
  // The last argument removes features: taking SSE2 out of 0xD leaves 5, so SSE2 is the 8 bit.
  EXPECT_EQ(VexaControlFeatureWords(w, DetectFull, 0, kVexaFeatureSSE2), 0x80000005u);
  EXPECT_EQ(VexaControlFeatureWords(w, DetectFull, kVexaFeature3DNow, 0), 0x80000005u)
      << "a feature that was not detected cannot be enabled";
  EXPECT_EQ(VexaControlFeatureWords(w, DetectFull, kVexaFeatureSSE2, 0), 0x8000000Du);
  // The control calls change only the enabled word; the detected word keeps every feature found.
  EXPECT_EQ(w.detected, 0x8000000Du);
}

TEST(Features, ThisMachineHasAtLeastMmxOnX86) {
#if defined(__x86_64__)
  EXPECT_EQ(VexaDetectPlatformFeatures() & 0xD, 0xDu);
#endif
  EXPECT_NE(VexaEnabledFeatures() & kVexaFeaturesDetected, 0u);
  EXPECT_EQ(VexaControlPlatformFeatures(0, 0), VexaEnabledFeatures());
}

}  // namespace
