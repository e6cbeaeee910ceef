/*
 * Detects the processor's features once, on the first call to VexaEnabledFeatures or
 * VexaControlPlatformFeatures, and keeps a detected word and an enabled word, both marked with bit
 * 31. The export can switch on or off only bits that detection found.
 */
#include "common/features.h"

#include "platform/cpu.h"

namespace {

// A detected word of 0 means detection has not run yet.
VexaFeatureWords g_features = {0, 0};  // both 0 at load; unguarded

}  // namespace

uint32_t VexaFeatureBitsFrom(bool idFlagToggles, uint32_t leaf1Edx, uint32_t extendedMax,
                             uint32_t extended1Edx) {
  if (!idFlagToggles) return 0;
  if (!(leaf1Edx & (1u << 23))) return 0;  // no MMX: nothing
  uint32_t bits = kVexaFeatureMMX;
  if (leaf1Edx & (1u << 25)) {
    bits |= kVexaFeatureSSE;
    if (leaf1Edx & (1u << 26)) bits |= kVexaFeatureSSE2;  // SSE2 counts only with SSE
  }
  if (extendedMax > 0x80000000u && (extended1Edx & (1u << 31))) bits |= kVexaFeature3DNow;
  return bits;
}

uint32_t VexaDetectPlatformFeatures() {
  if (!plat::CpuIdAvailable()) return 0;
  uint32_t leaf1[4], ext0[4], ext1[4] = {0, 0, 0, 0};
  plat::CpuId(1, leaf1);
  plat::CpuId(0x80000000u, ext0);
  if (ext0[0] > 0x80000000u) plat::CpuId(0x80000001u, ext1);
  return VexaFeatureBitsFrom(true, leaf1[3], ext0[0], ext1[3]);
}

uint32_t VexaEnsureFeatureWords(VexaFeatureWords& words, uint32_t (*detect)()) {
  // Bit 31 keeps the detected word non-zero even when no feature is found, so detection runs only
  // once.
  if (words.detected == 0) words.detected = words.enabled = detect() | kVexaFeaturesDetected;
  return words.enabled;
}

uint32_t VexaControlFeatureWords(VexaFeatureWords& words, uint32_t (*detect)(), uint32_t enable,
                                 uint32_t disable) {
  uint32_t start = VexaEnsureFeatureWords(words, detect);
  // Disable wins over enable: detected 0x8000000D, enabled 0x80000009, enable 4, disable 8 gives
  // 0x80000005.
  words.enabled = (start | (words.detected & enable)) & ~(words.detected & disable);
  return words.enabled;
}

uint32_t VexaEnabledFeatures() {
  return VexaEnsureFeatureWords(g_features, VexaDetectPlatformFeatures);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaControlPlatformFeatures(uint32_t enable, uint32_t disable) {
  return VexaControlFeatureWords(g_features, VexaDetectPlatformFeatures, enable, disable);
}
