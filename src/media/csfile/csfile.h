// CSFile: the compressed-sound writer. Turns any sound input into the sound
// chunks of a Kavrin file, one chunk per video frame of the host's file:
// raw PCM, Kavrin compression (masked differences through four HuffEncoders)
// or Vexa sound frames. It can start with silence, cut or stretch the input
// to a duration, loop the input to fill it, and repeat the whole cycle.
//
// Use (the host, one thread):
//   CSFile* c = CSFileOpen(name, quality, loop, repeat, leadInMs, durationMs, ...);
//   CSFileSetOutput(c, kavrinFile);
//   per frame: CSFilePut(c, pcmBytesOfTheFrame);   // c->chunkBytes: 0 = no chunk
//   CSFileClose(c);
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/api.h"
#include "media/host_fields.h"
#include "qelutil.h"

struct VexaAudioEncoder;

// 22 words; the host reads the four counters at the end.
struct CSFile {
  SFile* input;
  VexaAudioEncoder* vexaEncoder;  // null for raw and Kavrin chunks
  uint32_t level;                 // quality % 100
  uint32_t rawChunks;
  uint32_t fill;  // four samples of silence
  uint32_t leadInLeft, leadIn;
  uint32_t amountLeft, amount;
  uint32_t differenceMask;
  uint32_t errorThreshold;
  uint32_t loopInput;
  uint32_t repeat;
  QELFile* output;
  HuffEncoder* huff[4];
  uint32_t chunkSoundBytes;  // PCM bytes the last chunk stands for
  uint32_t chunkBytes;       // bytes the last chunk took (0: none written)
  uint32_t totalSoundBytes;
  uint32_t totalChunkBytes;
};

#if defined(_WIN32) && defined(__i386__)
static_assert(sizeof(CSFile) == 88 && offsetof(CSFile, output) == 52);
static_assert(offsetof(CSFile, chunkSoundBytes) == 72 && offsetof(CSFile, totalChunkBytes) == 84);
#endif
// The host's declaration of this record (CSFileRecord, the public header):
// each field it names, and the size.
VEXA_HOST_FIELD(CSFile, CSFileRecord, chunkSoundBytes, 72);
VEXA_HOST_FIELD(CSFile, CSFileRecord, chunkBytes, 76);
VEXA_HOST_FIELD(CSFile, CSFileRecord, totalSoundBytes, 80);
VEXA_HOST_FIELD(CSFile, CSFileRecord, totalChunkBytes, 84);
static_assert(sizeof(CSFile) == sizeof(CSFileRecord));

namespace vexa::csfile {

struct QualityRow {
  uint32_t mask, threshold;
};
// Mask and error threshold of a Kavrin quality (0-99) for a sample width.
QualityRow KavrinQuality(uint32_t quality, uint32_t bits);

// Kavrin compression of n bytes of PCM (whole sample frames) into the
// output's bit stream, from the three flag bits to the last byte's padding.
// False when a code tree could not be written. plain: the reference that
// writes every code through HuffEncode (the same bits, more slowly).
bool CompressKavrin(CSFile* c, const uint8_t* pcm, uint32_t n, uint32_t bits, uint32_t channels,
                    bool plain = false);

}  // namespace vexa::csfile
