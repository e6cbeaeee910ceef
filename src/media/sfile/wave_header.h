// The WAV header: "RIFF", a length, "WAVE", then chunks up to "data". Only
// PCM of 8 or 16 bits, 1 or 2 channels and a rate above 0 is taken.
#pragma once
#include <cstdint>

namespace vexa::sfile {

struct WaveFormat {
  uint32_t rate, bits, channels;
  uint64_t dataStart;  // file position of the first sample byte
  uint64_t dataBytes;  // the data chunk's length, cut to what the file holds
};

// The bytes of the file, as the parser reads them.
struct WaveSource {
  void* context;
  uint64_t size;  // the file's length
  // Reads up to n bytes at position; returns the bytes read.
  uint32_t (*read)(void* context, uint64_t position, void* to, uint32_t n);
};

// False when the file is not a PCM WAV this input reads, or a chunk reaches
// past the end of the file before the data chunk; *damaged (when given) is
// then set for the latter, a WAV file no reader can take for whole.
bool ParseWaveHeader(const WaveSource& source, WaveFormat* format, bool* damaged = nullptr);

}  // namespace vexa::sfile
