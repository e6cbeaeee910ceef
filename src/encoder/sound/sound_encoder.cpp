// The sound encoder: open, the window protocol and the coding of one frame.
#include "encoder/sound/sound_encoder.h"

#include <cmath>
#include <cstring>

#include "common/memory.h"
#include "decoder/sound/transform.h"

namespace {

// Threshold of hearing in dB at f kHz; the f > 0 test keeps pow(0, -0.8) out at the zero-frequency
// coefficient. Example f = 1: 3.64 - 6.5 x exp(-0.6 x 5.29) + 0.001 = 3.64 - 0.272 + 0.001, about
// 3.37 dB.
double HearingThreshold(double f) {  // dB at f kHz
  double low = f > 0 ? 3.64 * std::pow(f, -0.8) : 0.0;
  return low - 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) + 0.001 * f * f * f * f;
}

// Entry count of each transform's int index array (times 4 bytes at open): for n = 512, sqrt(256)
// = 16, so 18.
uint32_t WorkIndexCount(uint32_t n) {
  return 2 + static_cast<uint32_t>(std::lround(std::sqrt(n / 2.0)));
}

// Loads transform t's samples: count of them from the window, the rest by
// repeating each channel's last sample (stride = interleaved channels).
void LoadSamples(const VexaAudioEncoder* e, uint32_t validBytes, uint32_t t, float* x) {
  const uint32_t n = e->transformLength;
  const uint32_t tcount = e->transformsPerFrame;
  // With one transform per frame and 2 channels the stride is 2 (samples alternate L, R), so
  // padding repeats each channel's own last sample; with as many transforms as channels it is 1.
  const uint32_t stride = e->channels / tcount;
  // Samples per transform that hold placed PCM: the valid samples are shared out among the
  // transforms.
  uint32_t count = (validBytes / 2) / tcount;
  if (count > n) count = n;
  const int16_t* in = e->inputWindow;
  for (uint32_t j = 0; j < count; ++j) x[j] = in[t + j * tcount];
  // A transform with no valid sample at all is padded with zeros.
  for (uint32_t j = count; j < n; ++j) x[j] = j >= stride ? x[j - stride] : 0.0f;
}

// Smoothstep ramps over the first and last n/32 samples (n = 512: 16; at i = 8 the gain is 0.5),
// then values below 0.001 are set to 0.
void Fade(float* x, uint32_t n) {
  const uint32_t w = n / 32;
  for (uint32_t i = 0; i < w; ++i) {
    float v = static_cast<float>(i) / static_cast<float>(w);
    float u = static_cast<float>(w - i) / static_cast<float>(w);
    x[i] *= 3 * v * v - 2 * v * v * v;
    x[n - w + i] *= 3 * u * u - 2 * u * u * u;
  }
  for (uint32_t i = 0; i < n; ++i)
    if (std::fabs(x[i]) < 0.001f) x[i] = 0;
}

void Scale(float* x, uint32_t n, float s) {
  for (uint32_t i = 0; i < n; ++i) x[i] *= s;
}

// Codes one frame of validBytes from the window.
uint32_t VexaAudioPackFrame(VexaAudioEncoder* e, uint32_t validBytes, uint32_t level) {
  const uint32_t n = e->transformLength;
  const uint32_t bins = n / 2;
  const uint32_t bands = e->bandCount;
  const uint32_t* s = e->bandStarts;
  const bool dct = (e->flags & kVexaAudioDCTKind) != 0;
  // 10^level (at most 1e99 after the clamp in VexaAudioEncode) multiplies the hearing power of
  // bands 8 and up, so level 1 already makes them ten times harder to keep.
  const double levelFactor = std::pow(10.0, static_cast<double>(level));

  VexaAudioBitWriter bw;
  // Capacity of 1.5 x F matches the coded buffer registered at open.
  VexaAudioBitWriterStart(&bw, e->codedOutput, e->frameBytes + e->frameBytes / 2);
  if (dct) VexaAudioPutBits(&bw, 0, 2);

  float x[kVexaMaxTransformLength];
  int32_t q[kVexaMaxTransformLength];
  for (uint32_t t = 0; t < e->transformsPerFrame; ++t) {
    // Analysis pass: faded samples, real DFT and scaling feed the psychoacoustic model, which gets
    // this transform's own 4 x N/2 floats of tonality history.
    LoadSamples(e, validBytes, t, x);
    Fade(x, n);
    VexaRealDFT(static_cast<int>(n), 1, x, e->dftIndex, e->dftTable);
    Scale(x, n, e->coefficientScale);
    float ratio[kVexaMaxBands];
    VexaAudioPsychoacoustic(e, x, e->tonality + t * 4 * bins, level, ratio);

    // The fade and the transform worked in place, so the samples are loaded again; the coded
    // coefficients come from the unfaded block.
    LoadSamples(e, validBytes, t, x);
    if (dct) {
      VexaDCT(static_cast<int>(n), -1, x, e->dctIndex, e->dctTable);
      x[0] *= 0.5f;
    } else {
      VexaRealDFT(static_cast<int>(n), 1, x, e->dftIndex, e->dftTable);
    }
    Scale(x, n, e->coefficientScale);

    uint32_t idx[kVexaMaxBands];
    for (uint32_t k = 0; k < bands; ++k) {
      // Bin b is the float pair x[2b], x[2b + 1], so band k spans 2 x (s[k+1] - s[k]) floats.
      idx[k] = VexaAudioScaleSearch(x + 2 * s[k], 2 * (s[k + 1] - s[k]), ratio[k]);
      const float floor = static_cast<float>(level) + e->bandFloor[k];
      // An index whose 0.664 steps fall below level + band floor is raised to round((floor +
      // 0.3319) / 0.664). Example floor 8: 12 x 0.664 = 7.97 < 8, so the index becomes
      // round(12.55) = 13 (8.63); 255 is the cap and is left alone.
      if (idx[k] < 255 && 0.664f * static_cast<float>(idx[k]) < floor) {
        long raised = std::lround((floor + 0.3319f) * 1.5060241f);
        idx[k] = raised > 255 ? 255 : static_cast<uint32_t>(raised);
      }
    }

    // The first two coefficients go out as 29-bit floats; the runs below start at q + 2.
    VexaAudioPutBits(&bw, VexaFloat29Encode(x[0]), 29);
    VexaAudioPutBits(&bw, VexaFloat29Encode(x[1]), 29);
    // Eight bits per band; every index at this point is at most 255.
    for (uint32_t k = 0; k < bands; ++k) VexaAudioPutBits(&bw, idx[k], 8);

    for (uint32_t k = 0; k < bands; ++k) {
      const float inverse = 1.0f / VexaBandScale(idx[k]);
      const double raise = k >= 8 ? levelFactor : 1.0;
      for (uint32_t j = 2 * s[k]; j < 2 * s[k + 1]; ++j) {
        const double power = static_cast<double>(x[j]) * x[j];
        // Coefficients whose power is below the (raised) threshold of hearing are dropped.
        if (e->hearingPower[j] * raise > power) {
          q[j] = 0;
          continue;
        }
        // Rounds the magnitude to the nearest scale step, caps it at 32767 and restores the sign:
        // x = -10, scale 4 gives -3.
        float m = std::floor(std::fabs(x[j]) * inverse + 0.5f);
        int32_t v = m > 32767.0f ? 32767 : static_cast<int32_t>(m);
        q[j] = x[j] < 0 ? -v : v;
      }
    }
    VexaAudioWriteRuns(&bw, q + 2, n - 2);
  }
  return VexaAudioBitWriterFinish(&bw);
}

}  // namespace

VexaAudioEncoder* VexaAudioEncoderOpen(uint32_t rate, uint32_t channels, uint32_t flags) {
  VexaAudioParams p;
  if (!VexaAudioParamsFor(rate, channels, flags, &p)) return nullptr;
  const uint32_t n = p.transformLength;
  const bool dct = (flags & kVexaAudioDCTKind) != 0;
  const uint32_t ipCount = WorkIndexCount(n);
  void *window, *coded, *starts, *dctIp, *dctW, *dftIp, *dftW, *tonality, *ath, *floors, *power;
  VexaGroupAllocAdd(&window, p.frameBytes);
  VexaGroupAllocAdd(&coded, p.frameBytes + p.frameBytes / 2);
  VexaGroupAllocAdd(&starts, (p.bandCount + 1) * 4);
  VexaGroupAllocAdd(&dctIp, ipCount * 4);
  VexaGroupAllocAdd(&dctW, (dct ? 5 * n / 4 : 1) * 4);
  VexaGroupAllocAdd(&dftIp, ipCount * 4);
  VexaGroupAllocAdd(&dftW, n / 2 * 4);
  // Tonality history: per transform, four arrays of N/2 floats.
  VexaGroupAllocAdd(&tonality, p.transformsPerFrame * 4 * (n / 2) * 4);
  VexaGroupAllocAdd(&ath, n * 4);
  VexaGroupAllocAdd(&floors, p.bandCount * 4);
  VexaGroupAllocAdd(&power, n * 4);
  auto* e = static_cast<VexaAudioEncoder*>(VexaGroupAllocCommit(sizeof(VexaAudioEncoder)));
  if (!e) return nullptr;
  e->transformLength = n;
  e->frameBytes = p.frameBytes;
  e->overlapBytes = p.overlapBytes;
  e->transformsPerFrame = p.transformsPerFrame;
  e->flags = flags;
  // n = 512 gives 1/22.6, about 0.0442.
  e->coefficientScale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(n)));
  e->tonalOffset = dct ? 12.0f : 12.0f * static_cast<float>(channels);
  e->inputWindow = static_cast<int16_t*>(window);
  e->codedOutput = static_cast<uint8_t*>(coded);
  e->firstFrame = 1;
  e->bandCount = p.bandCount;
  e->bytesReported = 0;
  e->bytesFed = 0;
  e->bandStarts = static_cast<uint32_t*>(starts);
  e->dctIndex = static_cast<int32_t*>(dctIp);
  e->dctTable = static_cast<float*>(dctW);
  e->dftIndex = static_cast<int32_t*>(dftIp);
  e->dftTable = static_cast<float*>(dftW);
  e->tonality = static_cast<float*>(tonality);
  e->hearingThreshold = static_cast<float*>(ath);
  e->bandFloor = static_cast<float*>(floors);
  e->hearingPower = static_cast<float*>(power);
  e->channels = channels;

  VexaAudioBandStarts(p, false, e->bandStarts);
  // A zeroed window makes the samples before the first frame silent; the index arrays and tonality
  // history likewise start at zero.
  std::memset(e->inputWindow, 0, p.frameBytes);
  std::memset(e->dctIndex, 0, ipCount * 4);
  std::memset(e->dftIndex, 0, ipCount * 4);
  std::memset(e->tonality, 0, p.transformsPerFrame * 4 * (n / 2) * 4);
  const double g = dct ? 1.0 : 1.0 / channels;
  for (uint32_t k = 0; k < n; ++k) {
    // Frequency of coefficient k in kHz; uint64_t keeps k x halfRate from overflowing. Example
    // halfRate 22050, n 512, k 256: 11.025 kHz, halved to 5.51 kHz for a stereo real-DFT encoder
    // (g = 1/2).
    double f = g * 0.001 * static_cast<double>(uint64_t{k} * p.halfRate / n);
    double db = HearingThreshold(f);
    e->hearingThreshold[k] = static_cast<float>(db);
    e->hearingPower[k] = static_cast<float>(std::pow(10.0, db / 10.0));
  }
  for (uint32_t b = 0; b < p.bandCount; ++b) {
    // A band with no coefficients keeps floor 1000.
    float lowest = 1000.0f;
    for (uint32_t k = 2 * e->bandStarts[b]; k < 2 * e->bandStarts[b + 1]; ++k)
      lowest = e->hearingThreshold[k] < lowest ? e->hearingThreshold[k] : lowest;
    e->bandFloor[b] = lowest;
  }
  return e;
}

void VexaAudioEncoderClose(VexaAudioEncoder* e) {
  utilfree(e);
}

int16_t* VexaAudioEncoderInput(VexaAudioEncoder* e, uint32_t* room) {
  if (e->firstFrame) {
    if (room) *room = e->frameBytes;
    return e->inputWindow;
  }
  if (room) *room = e->frameBytes - e->overlapBytes;
  // The first V bytes already hold the previous frame's retained tail; V / 2 converts bytes to
  // int16 samples.
  return e->inputWindow + e->overlapBytes / 2;
}

void VexaAudioEncode(VexaAudioEncoder* e, uint32_t bytesPlaced, uint32_t level,
                     const uint8_t** coded, uint32_t* codedBytes, uint32_t* decodedBytes) {
  uint32_t room = 0;
  VexaAudioEncoderInput(e, &room);
  if (bytesPlaced > room) bytesPlaced = room;
  if (level > 99) level = 99;
  e->bytesFed += bytesPlaced;
  uint32_t valid = bytesPlaced;
  if (e->firstFrame)
    e->firstFrame = 0;
  else
    valid += e->overlapBytes;

  uint32_t size = VexaAudioPackFrame(e, valid, level);

  const uint32_t keep = e->overlapBytes / 2;
  // Moves the window's last V bytes to its start. Example F = 4096, V = 256: keep = 128 samples,
  // taken from sample 1920 (byte 3840).
  std::memmove(e->inputWindow, e->inputWindow + (e->frameBytes / 2 - keep), e->overlapBytes);

  uint32_t decoded = e->frameBytes - e->overlapBytes;
  uint32_t left = e->bytesFed - e->bytesReported;
  // Capping by bytes not yet reported makes the totals add up. Example F = 4096, V = 256: 4096
  // placed reports 3840, a further 3840 placed reports 3840, and a final call with 0 placed
  // reports the remaining 256.
  if (left < decoded) decoded = left;
  e->bytesReported += decoded;
  if (coded) *coded = e->codedOutput;
  if (codedBytes) *codedBytes = size;
  if (decodedBytes) *decodedBytes = decoded;
}
