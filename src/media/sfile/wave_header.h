// The WAV header: "RIFF", a length, "WAVE", then chunks up to "data". PCM is
// taken in its plain form (format 1) and in the extensible form (format
// 0xFFFE with the PCM sub-format): 8, 16, 24 or 32 bits a sample (in the
// extensible form, valid bits at most the sample's, the samples' top bits
// holding them), 1 or 2 channels, a rate above 0.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vexa::sfile {

struct WaveFormat {
  uint32_t rate, bits, channels;  // bits: of a sample as stored (8, 16, 24 or 32)
  uint32_t validBits;             // bits of a sample that carry sound (at most bits)
  uint64_t dataStart;             // file position of the first sample byte
  uint64_t dataBytes;             // the data chunk's length, cut to what the file holds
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
// then set for the latter, a WAV file no reader can take for whole. When the
// file is a WAV whose sound is of a kind this input does not read, refused
// (refusedSize bytes, if given) names that kind, such as "IEEE float (format
// 0x0003)"; otherwise it is left empty.
bool ParseWaveHeader(const WaveSource& source, WaveFormat* format, bool* damaged = nullptr,
                     char* refused = nullptr, size_t refusedSize = 0);

}  // namespace vexa::sfile
