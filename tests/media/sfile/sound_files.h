// Test-side writers of sound files: WAV with chosen chunks, raw PCM, list
// files, and reading an SFile to its end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qelutil.h"

namespace soundtest {

struct WaveChunk {
  std::string id;
  std::vector<uint8_t> body;
  int32_t lengthOverride = -1;  // the stored length when >= 0
};

std::vector<uint8_t> FormatBody(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                                uint32_t extraBytes = 0);
// The extensible form's format chunk (format 0xFFFE, cbSize 22 + extraSize):
// a sub-format GUID of the standard form with the format tag subFormat
// (1: PCM, 3: IEEE float).
std::vector<uint8_t> ExtensibleFormatBody(uint16_t channels, uint32_t rate, uint16_t bits,
                                          uint16_t validBits, uint32_t subFormat,
                                          uint16_t extraSize = 0);
// "RIFF", length, "WAVE", then the chunks (bodies padded to even except "fmt ").
std::vector<uint8_t> WaveBytes(const std::vector<WaveChunk>& chunks);
// A plain PCM WAV.
std::vector<uint8_t> PcmWave(uint32_t rate, uint16_t bits, uint16_t channels,
                             const std::vector<uint8_t>& pcm);
bool WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes);

// Little-endian 16-bit samples as bytes.
std::vector<uint8_t> Samples16(const std::vector<int16_t>& v);
// A deterministic tone-and-noise signal of n samples.
std::vector<int16_t> Signal(size_t n, uint32_t seed = 1);

// Every byte the input delivers, in gets of `chunk` bytes.
std::vector<uint8_t> ReadAll(SFile* s, uint32_t chunk = 4096);

}  // namespace soundtest
