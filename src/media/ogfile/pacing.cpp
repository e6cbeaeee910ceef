/*
 * Works out the numbers of the AVI sound track in 64-bit arithmetic. PlanSoundTrack fixes the
 * block size, the byte rate, the lead and the movie's expected bytes once. SoundWanted is then
 * asked before each frame, using the running totals. FillPcmFormat writes the stream's
 * little-endian PCM header.
 */
#include "media/ogfile/pacing.h"

#include <algorithm>

namespace vexa::ogfile {
namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// a x b / c without overflow (c > 0), saturated at 2^64 - 1.
uint64_t MulDiv(uint64_t a, uint32_t b, uint32_t c) {
  const uint64_t low = (a & 0xFFFFFFFF) * b;
  const uint64_t high = (a >> 32) * b + (low >> 32);
  const uint32_t limbs[4] = {0, uint32_t(high >> 32), uint32_t(high), uint32_t(low)};
  uint32_t q[4];
  uint64_t rem = 0;
  for (int i = 0; i < 4; ++i) {
    const uint64_t cur = (rem << 32) | limbs[i];
    q[i] = uint32_t(cur / c);
    rem = cur % c;
  }
  if (q[0] || q[1]) return UINT64_MAX;
  return (uint64_t(q[2]) << 32) | q[3];
}

}  // namespace

bool PlanSoundTrack(uint32_t rate, uint32_t bits, uint32_t channels, uint32_t frames,
                    uint32_t rateNumerator, uint32_t rateDenominator, SoundTrackPlan* plan) {
  if (!rate || !bits || bits % 8 || bits > 32 || !channels || channels > 8) return false;
  if (!rateNumerator || !rateDenominator) return false;
  const uint64_t block = uint64_t(bits) * channels / 8;
  const uint64_t perSecond = uint64_t(rate) * block;
  if (perSecond > UINT32_MAX) return false;
  // Three quarters of a second of sample frames, rounded up to a multiple of 4. At 44100 Hz that
  // is 33075, rounded to 33076, and with a 4-byte block it gives a lead of 132304 bytes.
  const uint64_t initial = (uint64_t(rate) * 3 / 4 + 3) / 4 * 4;
  const uint64_t lead = initial * block;
  if (lead > UINT32_MAX) return false;
  uint64_t expected =
      MulDiv(uint64_t(frames) * rateDenominator, uint32_t(perSecond), rateNumerator);
  expected = std::min<uint64_t>(expected, UINT32_MAX);
  expected -= expected % block;
  *plan = {uint32_t(block), uint32_t(perSecond), uint32_t(initial), uint32_t(lead),
           uint32_t(expected)};
  return true;
}

uint32_t SoundWanted(uint32_t block, uint32_t bytesPerSecond, uint32_t puts, uint32_t rateNumerator,
                     uint32_t rateDenominator, uint32_t lead, uint32_t written,
                     uint32_t stillExpected) {
  if (!rateNumerator || !block) return 0;
  const uint64_t due =
      MulDiv(uint64_t(bytesPerSecond) * (uint64_t(puts) + 1), rateDenominator, rateNumerator);
  // The lead is added with saturation. With 176400 bytes a second, a frame rate of 30/1 and no
  // puts yet, due is 5880 and the target is 138184, which is all wanted when nothing has been
  // written.
  const uint64_t target = std::min<uint64_t>(due, UINT64_MAX - lead) + lead;
  if (target <= written) return 0;
  const uint32_t want = uint32_t(std::min<uint64_t>(target - written, stillExpected));
  return want - want % block;
}

void FillPcmFormat(uint8_t (&f)[18], uint32_t rate, uint32_t bits, uint32_t channels) {
  const uint32_t block = bits / 8 * channels;
  Put16(f + 0, 1);  // PCM
  Put16(f + 2, channels);
  Put32(f + 4, rate);
  Put32(f + 8, rate * block);
  Put16(f + 12, block);
  Put16(f + 14, bits);
  Put16(f + 16, 0);
}

}  // namespace vexa::ogfile
