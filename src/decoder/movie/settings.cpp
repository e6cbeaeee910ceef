// The library's one-shot open settings and its last-error text.
#include <cstring>

#include "decoder/movie/internal.h"

// Keeps the open settings in one global record, with each VexaSetNext call writing its own fields,
// and keeps the last error text in a fixed buffer that VexaSetErrorText fills and VexaGetErrorText
// returns. VexaResetOneShotTracks puts the track list back to a single id 0.
VexaOneShotSettings g_vexaOneShot = {kVexaNone, 1, 1, {0}, kVexaNone, kVexaNone, nullptr};

namespace {
char g_errorText[kVexaErrorTextBytes];
}

void VexaResetOneShotTracks() {
  g_vexaOneShot.trackCount = 1;
  g_vexaOneShot.trackIds[0] = 0;
}

VEXA_EXTERN_C void VEXA_WINAPI VexaSetErrorText(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  // The copy keeps at most kVexaErrorTextBytes - 2 characters, so the terminator always fits. A
  // null text stores an empty string.
  if (n > kVexaErrorTextBytes - 2) n = kVexaErrorTextBytes - 2;
  std::memcpy(g_errorText, text, n);
  g_errorText[n] = 0;
}

VEXA_EXTERN_C const char* VEXA_WINAPI VexaGetErrorText() {
  return g_errorText;
}

VEXA_EXTERN_C void VEXA_WINAPI VexaSetNextFrameRate(uint32_t numerator, uint32_t denominator) {
  g_vexaOneShot.rateNumerator = numerator;
  g_vexaOneShot.rateDenominator = denominator;
}

VEXA_EXTERN_C void VEXA_WINAPI VexaSetNextSoundTracks(uint32_t count, const uint32_t* ids) {
  // The list holds at most 32 ids: a longer one keeps its first 32.
  if (count > kVexaMaxSoundTracks) count = kVexaMaxSoundTracks;
  // A null list stores a count of 0, so the loop below never reads through it.
  if (!ids) count = 0;
  g_vexaOneShot.trackCount = count;
  for (uint32_t i = 0; i < count; ++i) g_vexaOneShot.trackIds[i] = ids[i];
}

VEXA_EXTERN_C void VEXA_WINAPI VexaSetNextReadSpeed(uint32_t bytesPerSecond) {
  g_vexaOneShot.readSpeed = bytesPerSecond;
}

VEXA_EXTERN_C void VEXA_WINAPI VexaSetNextReadBuffer(uint32_t bytes) {
  g_vexaOneShot.readBuffer = bytes;
}

VEXA_EXTERN_C void VEXA_WINAPI VexaSetNextFileInput(VexaFileInputConstructor constructor) {
  g_vexaOneShot.fileInput = constructor;
}
