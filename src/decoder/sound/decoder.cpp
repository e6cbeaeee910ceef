#include "decoder/sound/decoder.h"

#include <cmath>
#include <cstring>

#include "common/memory.h"
#include "decoder/sound/transform.h"

VexaAudioDecoder* VexaAudioDecoderOpen(uint32_t rate, uint32_t channels, uint32_t flags) {
  VexaAudioParams p;
  if (!VexaAudioParamsFor(rate, channels, flags, &p)) return nullptr;
  const uint32_t n = p.transformLength;
  const bool dct = (flags & kVexaAudioDCTKind) != 0;
  const uint32_t ipCount = 2 + static_cast<uint32_t>(std::lround(std::sqrt(n / 2.0)));
  const uint32_t tableFloats = dct ? 5 * n / 4 : n / 2;
  void *starts, *ip, *table, *held, *output;
  VexaGroupAllocAdd(&starts, (p.bandCount + 1) * 4);
  VexaGroupAllocAdd(&ip, ipCount * 4);
  VexaGroupAllocAdd(&table, tableFloats * 4);
  VexaGroupAllocAdd(&held, p.frameBytes / 2);
  VexaGroupAllocAdd(&output, p.frameBytes);
  auto* d = static_cast<VexaAudioDecoder*>(VexaGroupAllocCommit(sizeof(VexaAudioDecoder)));
  if (!d) return nullptr;
  d->transformLength = n;
  d->outputScale = static_cast<float>(2.0 / std::sqrt(static_cast<double>(n)));
  d->frameBytes = p.frameBytes;
  d->overlapBytes = p.overlapBytes;
  d->transformsPerFrame = p.transformsPerFrame;
  d->output = static_cast<int16_t*>(output);
  d->firstFrame = 1;
  d->bandCount = p.bandCount;
  d->bandStarts = static_cast<uint32_t*>(starts);
  d->workIndex = static_cast<int32_t*>(ip);
  d->table = static_cast<float*>(table);
  d->held = static_cast<int16_t*>(held);
  d->flags = flags;
  VexaAudioBandStarts(p, true, d->bandStarts);
  std::memset(d->workIndex, 0, ipCount * 4);
  std::memset(d->held, 0, p.frameBytes / 2);
  std::memset(d->output, 0, p.frameBytes);
  return d;
}

void VexaAudioDecoderRestart(VexaAudioDecoder* d) {
  d->firstFrame = 1;
  std::memset(d->held, 0, d->frameBytes / 2);
}

void VexaAudioDecoderClose(VexaAudioDecoder* d) {
  utilfree(d);
}

namespace {

// Stops the frame: the reader yields zeros from here on.
void StopFrame(VexaAudioBitReader* br) {
  br->wordsLeft = 0;
  br->count = 0;
  br->held = 0;
  br->exhausted = true;
}

// Reads one transform's coefficients into c[0 .. n-1]. False when it met a
// refused value (a float exponent above 23): the frame stops there.
bool ReadTransform(VexaAudioBitReader* br, const VexaAudioDecoder* d, float* c) {
  const uint32_t n = d->transformLength;
  bool refused = false;
  for (int k = 0; k < 2; ++k) {
    if (!VexaFloat29Decode(VexaAudioGetBits(br, 29), &c[k])) {
      StopFrame(br);
      refused = true;
    }
  }
  float scales[kVexaMaxBands];
  const uint32_t bands = d->bandCount;
  for (uint32_t i = 0; i < bands; ++i) scales[i] = VexaBandScale(VexaAudioGetBits(br, 8));

  // Band i's scale holds from coefficient 2 x s[i] on. At effective rates
  // above 102,400 Hz neighbouring starts can fall on one bin; the walk then
  // passes all of them and takes the last one's scale, as the encoder's band
  // split does.
  const uint32_t* starts = d->bandStarts;
  uint32_t band = 0;
  float scale = 0;
  for (uint32_t j = 2; j < n;) {
    uint32_t groups = 1;
    if (VexaAudioGetBits(br, 1)) groups = VexaRunLengths[VexaAudioGetBits(br, 4)];
    const uint32_t end = j + 8 * groups < n ? j + 8 * groups : n;
    const uint32_t w = VexaAudioGetBits(br, 4);
    if (w == 0) {
      for (; j < end; ++j) c[j] = 0;
      while (band < bands && 2 * starts[band] < end) scale = scales[band++];
      continue;
    }
    for (; j < end; ++j) {
      while (band < bands && 2 * starts[band] <= j) scale = scales[band++];
      uint32_t q = VexaAudioGetBits(br, w);
      float v = 0;
      if (q != 0) {
        const uint32_t negative = VexaAudioGetBits(br, 1);
        // A sign bit past the end of the input leaves the value unknown: 0.
        v = br->exhausted ? 0.0f : static_cast<float>(q) * scale;
        if (negative) v = -v;
      }
      c[j] = v;
    }
  }
  return !refused;
}

}  // namespace

void VexaAudioDecode(VexaAudioDecoder* d, const uint8_t* input, const uint8_t* end,
                     const int16_t** samples, uint32_t* bytes, const uint8_t** next) {
  const uint32_t n = d->transformLength;
  const uint32_t t = d->transformsPerFrame;
  const bool dct = (d->flags & kVexaAudioDCTKind) != 0;
  float scratch[kVexaMaxTransformLength];

  VexaAudioBitReader br;
  VexaAudioBitReaderStart(&br, input, end);
  const uint8_t* const wordsEnd = input + 4 * size_t{br.wordsLeft};
  bool refused = false;
  if (dct) VexaAudioGetBits(&br, 2);
  for (uint32_t k = 0; k < t; ++k) {
    float* c = scratch + k * n;
    if (!ReadTransform(&br, d, c)) refused = true;
    if (dct)
      VexaDCT(static_cast<int>(n), 1, c, d->workIndex, d->table);
    else
      VexaRealDFT(static_cast<int>(n), -1, c, d->workIndex, d->table);
  }

  const float scale = d->outputScale;
  int16_t* out = d->output;
  if (t == 1) {
    for (uint32_t k = 0; k < n; ++k) out[k] = VexaAudioToSample(scratch[k] * scale);
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      out[2 * k] = VexaAudioToSample(scratch[k] * scale);
      out[2 * k + 1] = VexaAudioToSample(scratch[n + k] * scale);
    }
  }

  const uint32_t heldSamples = d->overlapBytes / 2;
  const uint32_t frameSamples = d->frameBytes / 2;
  if (d->firstFrame)
    d->firstFrame = 0;
  else
    VexaAudioCrossFade(d->held, out, heldSamples);
  std::memcpy(d->held, out + frameSamples - heldSamples, d->overlapBytes);

  if (samples) *samples = out;
  if (bytes) *bytes = d->frameBytes - d->overlapBytes;
  // A frame that stopped on a refused value has no known end: the rest of the
  // input is taken with it, so no call ever decodes from inside it.
  if (next) *next = refused ? wordsEnd : br.next;
}
