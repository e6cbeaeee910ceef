// CSFileOpen, CSFileSetOutput, CSFilePut, CSFileClose: the chunk writer over
// a sound input, with lead-in, amount, loop and repeat.
#include "media/csfile/csfile.h"

#include <cstring>

#include "common/memory.h"
#include "encoder/sound/sound_encoder.h"
#include "media/media_callback.h"
#include "media/sfile/sfile.h"
#include "utility/huffman/huff_encoder.h"
#include "utility/qel_file/qel_file.h"

using namespace vexa::csfile;

namespace {

constexpr uint64_t kLargestCount = 0xFFFFFFFFull;
constexpr char kVexaEncoderFallBack[] =
    "The Vexa sound encoder could not be made: the sound is written with Kavrin compression.";

uint32_t Block(const CSFile* c) {
  return c->input->outBlock;
}

// rate x block x ms / 1000, rounded up to whole blocks; above 32 bits: all ones.
uint64_t BytesOfMs(uint32_t rate, uint32_t block, uint32_t ms) {
  // Example: rate 11025, block 2, ms 1 gives (22050 + 999) / 1000 = 23 bytes, which rounds up to
  // 24, a whole number of 2-byte blocks.
  const uint64_t bytes = (static_cast<uint64_t>(rate) * block * ms + 999) / 1000;
  return (bytes + block - 1) / block * block;
}

// Input for a chunk into to (pre-filled with silence), up to n bytes:
// lead-in silence, then the input within the amount, rewound when it ends
// early with loop input, silence to the amount without; with repeat the
// cycle starts over. A round that yields nothing ends the read.
uint32_t ReadInput(CSFile* c, uint8_t* to, uint32_t n) {
  // given counts the bytes of to that are settled so far. Lead-in and padding bytes only advance
  // it, because the caller has already filled to with silence.
  uint32_t given = 0;
  for (;;) {
    const uint32_t roundStart = given;
    uint32_t t = c->leadInLeft < n - given ? c->leadInLeft : n - given;
    given += t;
    c->leadInLeft -= t;
    bool rewound = false;
    while (given < n && c->amountLeft > 0) {
      const uint32_t want = n - given < c->amountLeft ? n - given : c->amountLeft;
      const uint32_t got = SFileGet(c->input, to + given, want);
      given += got;
      c->amountLeft -= got;
      // Any progress clears rewound, so a later early end may rewind again. Only two empty reads
      // in a row, with a rewind between them, give up.
      if (got) {
        rewound = false;
        continue;
      }
      if (c->loopInput) {
        if (rewound) return given;  // the input gives nothing even from its start
        SFileReset(c->input);
        rewound = true;
        continue;
      }
      // The buffer already holds silence here, so skipping over it pads to the amount.
      t = c->amountLeft < n - given ? c->amountLeft : n - given;  // silence to the amount
      given += t;
      c->amountLeft -= t;
    }
    // The cycle restarts only with repeat, room left and the amount used up. given == roundStart
    // stops an endless loop when a round yields nothing, as with zero lead-in and zero amount.
    if (given >= n || !c->repeat || c->amountLeft > 0 || given == roundStart) return given;
    SFileReset(c->input);
    c->leadInLeft = c->leadIn;
    c->amountLeft = c->amount;
    const uint32_t block = Block(c);
    // Caps the new round at whole blocks and at one amount. Example: n 1000, given 600, block 4,
    // amount 256 gives rest 256 and a new n of 856.
    uint32_t rest = (n - given) / block * block;
    if (rest > c->amount) rest = c->amount;
    if (rest == 0) return given;
    n = given + rest;
  }
}

void Fill(const CSFile* c, uint8_t* to, uint32_t n) {
  // Only the low byte is used: 0x80 for unsigned 8-bit silence, 0 for 16-bit.
  std::memset(to, c->fill & 0xFF, n);
}

void PutVexaChunk(CSFile* c, uint32_t request) {
  QELFile* out = c->output;
  const uint64_t start = QELFileGetPos(out);
  // Two placeholder words, the chunk's byte size and the PCM bytes it stands for, are patched at
  // the end.
  QELFilePut32(out, 0);
  QELFilePut32(out, 0);
  uint32_t left = request;
  for (;;) {
    uint32_t room = 0;
    int16_t* at = VexaAudioEncoderInput(c->vexaEncoder, &room);
    auto* window = reinterpret_cast<uint8_t*>(at);
    Fill(c, window, room);
    // Whatever the input does not supply stays silence, so the encoder always codes a full window.
    const uint32_t got = ReadInput(c, window, room);
    const uint8_t* coded = nullptr;
    uint32_t codedBytes = 0, decoded = 0;
    VexaAudioEncode(c->vexaEncoder, got, c->level, &coded, &codedBytes, &decoded);
    if (codedBytes) QELFilePut(out, coded, codedBytes);
    c->chunkSoundBytes += decoded;
    c->totalSoundBytes += decoded;
    // A frame that stands for nothing ends the chunk: the input has run dry.
    if (decoded == 0 || decoded > left) break;
    left -= decoded;
    if (left == 0) break;
  }
  const uint64_t end = QELFileGetPos(out);
  // The size counts the 8-byte header too, and it is cut to 32 bits.
  c->chunkBytes = static_cast<uint32_t>(end - start);
  c->totalChunkBytes += c->chunkBytes;
  QELFileSetPos(out, start);
  QELFilePut32(out, c->chunkBytes);
  QELFilePut32(out, c->chunkSoundBytes);
  QELFileSetPos(out, end);
}

void PutPcmChunk(CSFile* c, uint32_t request) {
  auto* pcm = static_cast<uint8_t*>(utilmalloc(request));
  if (!pcm) return;
  Fill(c, pcm, request);
  const uint32_t got = ReadInput(c, pcm, request);
  // Nothing is written, so chunkBytes keeps the 0 that CSFilePut set and the host sees no chunk.
  if (got == 0) {
    utilfree(pcm);
    return;
  }
  QELFile* out = c->output;
  c->chunkSoundBytes = got;
  c->totalSoundBytes += got;
  const uint64_t start = QELFileGetPos(out);
  QELFilePut32(out, 0);
  if (c->rawChunks) {
    QELFilePut(out, pcm, got);
  } else {
    // Kavrin chunks carry the PCM byte count before the bit stream. Raw chunks carry only the size
    // word.
    QELFilePut32(out, got);
    CompressKavrin(c, pcm, got, c->input->outBits, c->input->outChannels);
  }
  uint64_t end = QELFileGetPos(out);
  // Pads the chunk to a multiple of 4 bytes: a chunk starting at 100 and ending at 111 gets one
  // zero byte.
  for (; (end - start) % 4; ++end) QELFilePut8(out, 0);
  c->chunkBytes = static_cast<uint32_t>(end - start);
  c->totalChunkBytes += c->chunkBytes;
  QELFileSetPos(out, start);
  QELFilePut32(out, c->chunkBytes);
  QELFileSetPos(out, end);
  utilfree(pcm);
}

}  // namespace

VEXA_EXTERN_C void VEXA_WINAPI CSFileClose(CSFile* c) {
  if (!c) return;
  SFileClose(c->input);
  VexaAudioEncoderClose(c->vexaEncoder);
  for (HuffEncoder* h : c->huff)
    if (h) HuffClose(h);
  // The record is cleared before it is freed. CSFileOpen's failure paths also end here, on a
  // record that was zeroed when it was made.
  std::memset(c, 0, sizeof *c);
  utilfree(c);
}

VEXA_EXTERN_C CSFile* VEXA_WINAPI CSFileOpen(const char* name, uint32_t quality, uint32_t loopInput,
                                             uint32_t repeat, uint32_t leadInMs,
                                             uint32_t durationMs, uint32_t rate, uint32_t bits,
                                             uint32_t channels, int32_t start, int32_t end,
                                             int32_t track, uint32_t rawFormat, uint32_t rawOffset,
                                             MediaCallback callback) {
  auto* c = static_cast<CSFile*>(utilmalloc(sizeof(CSFile)));
  if (!c) return nullptr;
  std::memset(c, 0, sizeof *c);
  if (rawFormat) {  // the rate comes from the layout word, the rest from the source
    rate = rawFormat / 8;
    bits = channels = 0;
  }
  c->input =
      SFileOpen(name, rate, bits, channels, start, end, track, rawFormat, rawOffset, 0, callback);
  if (!c->input) {
    utilfree(c);
    return nullptr;
  }
  const SFile* in = c->input;
  c->rawChunks = rawFormat >= 4;
  // Four copies of the 8-bit silence byte. 16-bit silence is zero.
  c->fill = in->outBits == 16 ? 0 : 0x80808080u;
  c->loopInput = loopInput;
  c->repeat = repeat;
  const uint32_t block = in->outBlock;
  const uint64_t leadIn = BytesOfMs(in->outRate, block, leadInMs);
  uint64_t amount;
  // Raw chunks ignore the duration. Otherwise the amount is the source's whole length rescaled to
  // output bytes: total 44100, source block 2 at 22050 Hz, output 11025 Hz with block 1 gives
  // 11025.
  if (durationMs != 0 && !c->rawChunks) {
    amount = BytesOfMs(in->outRate, block, durationMs);
  } else {
    const uint64_t den = static_cast<uint64_t>(in->srcBlock) * in->srcRate;
    amount = den ? in->total * in->outRate * block / den : 0;
    // Rounds down to whole output blocks.
    amount -= amount % block;
  }
  // Lead-in and amount are 32-bit byte counts: longer ones are refused.
  if (leadIn > kLargestCount || amount > kLargestCount) {
    CSFileClose(c);
    return nullptr;
  }
  c->leadIn = c->leadInLeft = static_cast<uint32_t>(leadIn);
  c->amount = c->amountLeft = static_cast<uint32_t>(amount);
  c->level = quality % 100;
  const QualityRow row = KavrinQuality(quality, in->outBits);
  c->differenceMask = row.mask;
  c->errorThreshold = row.threshold;
  // Vexa frames need quality 100 or more, 16-bit samples, at least 16000 Hz and non-raw chunks.
  // Below 200, the encoder gets 1 as its last argument.
  if (quality >= 100 && in->outBits == 16 && in->outRate >= 16000 && !c->rawChunks) {
    c->vexaEncoder = VexaAudioEncoderOpen(in->outRate, in->outChannels, quality < 200 ? 1 : 0);
    // The fall-back is said: a host that planned Vexa sound chunks must know.
    if (!c->vexaEncoder)
      vexa::media::Report(callback, kVexaEncoderFallBack, vexa::media::kReportWarning);
  }
  if (!c->vexaEncoder) {
    // Raw and Kavrin chunks both open all four encoders, and any failure closes the record.
    for (HuffEncoder*& h : c->huff) {
      h = HuffOpen(1);
      if (!h) {
        CSFileClose(c);
        return nullptr;
      }
    }
  }
  return c;
}

VEXA_EXTERN_C void VEXA_WINAPI CSFileSetOutput(CSFile* c, QELFile* output) {
  if (!c) return;
  c->output = output;
  for (HuffEncoder* h : c->huff)
    if (h) HuffSetOutput(h, output);
}

VEXA_EXTERN_C void VEXA_WINAPI CSFilePut(CSFile* c, uint32_t bytes) {
  if (!c) return;
  const uint32_t block = Block(c);
  // The request is cut to whole blocks: 1001 bytes with block 4 asks for 1000.
  uint32_t request = block ? bytes / block * block : 0;
  // Cleared first, so every call that returns early reports no chunk.
  c->chunkSoundBytes = c->chunkBytes = 0;
  if (!c->repeat) {
    // What is left of this cycle: the lead-in's silence and the amount.
    const uint64_t left = static_cast<uint64_t>(c->amountLeft) + c->leadInLeft;
    if (request > left) request = static_cast<uint32_t>(left);
  }
  if (!c->output || request == 0) return;
  if (c->vexaEncoder)
    PutVexaChunk(c, request);
  else
    PutPcmChunk(c, request);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI CSFileCommandline(char* text, uint32_t* level, uint32_t* pSwitch,
                                                     uint32_t* rate, uint32_t* bits,
                                                     uint32_t* channels, int32_t* start,
                                                     int32_t* end, int32_t* track,
                                                     uint32_t* rawFormat, uint32_t* rawOffset) {
  const int32_t l = GetSwitchNum(text, 'L', 104);
  // level and pSwitch are written only when their pointers are given. The sound switches are
  // parsed by SFileCommandLine, whose result is returned.
  if (level) *level = static_cast<uint32_t>(l);
  const uint32_t p = GetSwitch(text, 'P');
  if (pSwitch) *pSwitch = p;
  return SFileCommandLine(text, rate, bits, channels, start, end, track, rawFormat, rawOffset);
}
