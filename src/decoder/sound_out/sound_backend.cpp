// The back-end choice: the selected entry, its output-init function, and the
// count of outputs ever opened that freezes the choice.
#include <cstring>

#include "decoder/sound_out/sound_output.h"

namespace {
// Changed only by the thread that opens movies.
VexaSoundBackendEntry g_entry = nullptr;
VexaSoundOutputInit g_init = nullptr;
uint32_t g_outputsEverOpened = 0;
}  // namespace

// Refuses a null entry, and refuses a different entry once any output has been opened; otherwise
// it records the entry and asks it for an init function. An entry that returns null keeps the init
// function held before, so the result is 1 whenever some init function is held.
uint32_t VexaSetSoundBackend(VexaSoundBackendEntry entry, void* parameter) {
  if (!entry) return 0;
  if (g_entry && g_entry != entry && g_outputsEverOpened != 0) return 0;
  g_entry = entry;
  if (VexaSoundOutputInit init = entry(parameter)) g_init = init;
  return g_init ? 1 : 0;
}

VexaSoundOutputInit VexaSoundOutputInitFunction() {
  return g_init;
}
// Only ever increases, apart from the test reset, so one opened output keeps the back-end choice
// fixed from then on.
void VexaSoundCountOutputOpened() {
  ++g_outputsEverOpened;
}
uint32_t VexaSoundOutputsEverOpened() {
  return g_outputsEverOpened;
}

void VexaSoundResetBackendForTests() {
  g_entry = nullptr;
  g_init = nullptr;
  g_outputsEverOpened = 0;
}

namespace {
// Copies the 32-bit word at a byte offset into the movie with memcpy, so the offset need not be
// aligned.
uint32_t MovieWord(const VexaMovie* movie, size_t at) {
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const char*>(movie) + at, sizeof word);
  return word;
}
}  // namespace

VexaMovieHead VexaSoundMovieHeadOf(const VexaMovie* movie) {
  VexaMovieHead head{};
  if (!movie) return head;
  head.frameCount = MovieWord(movie, kVexaMovieFrameCountAt);
  head.rateNumerator = MovieWord(movie, kVexaMovieRateNumeratorAt);
  head.rateDenominator = MovieWord(movie, kVexaMovieRateDenominatorAt);
  return head;
}

// Sound bytes for the whole movie: frameCount * rateDenominator * bytesPerSecond / rateNumerator,
// computed in 64 bits and clamped to 32. For example, 300 frames at 30/1 with 176400 bytes/s gives
// 300 * 1 * 176400 / 30 = 1764000. A null movie or a zero rate numerator yields one second's
// bytes.
uint32_t VexaSoundMovieBytes(const VexaMovie* movie, uint32_t bytesPerSecond) {
  const VexaMovieHead length = VexaSoundMovieHeadOf(movie);
  if (length.rateNumerator == 0) return bytesPerSecond;
  const uint64_t bytes = static_cast<uint64_t>(length.frameCount) * length.rateDenominator *
                         bytesPerSecond / length.rateNumerator;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}
