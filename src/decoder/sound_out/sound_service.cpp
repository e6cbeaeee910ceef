// The output's ring and the sound service: ring bytes into the device, 16-bit
// samples as they are or as 8-bit samples (the high byte + 128).
#include "decoder/sound_out/sound_service.h"

#include <cstring>

namespace {

// Copies n ring bytes from the read position, wrapping at the ring end.
void CopyOut16(VexaSoundOutput* out, uint8_t* to, uint32_t n) {
  // n equal to the bytes up to the end takes the wrapping branch, copying nothing from the start,
  // so the read position goes back to ringStart instead of resting on ringEnd.
  const uint32_t first = static_cast<uint32_t>(out->ringEnd - out->readPosition);
  if (n < first) {
    std::memcpy(to, out->readPosition, n);
    out->readPosition += n;
    return;
  }
  std::memcpy(to, out->readPosition, first);
  std::memcpy(to + first, out->ringStart, n - first);
  out->readPosition = out->ringStart + (n - first);
}

// Turns n ring bytes (whole 16-bit samples) into n / 2 device bytes.
void CopyOut8(VexaSoundOutput* out, uint8_t* to, uint32_t n) {
  // Each ring sample is little-endian: the first increment skips the low byte, and adding 128
  // turns the signed high byte into an unsigned 8-bit sample (0xFF, −1, becomes 0x7F); both steps
  // wrap separately, so a sample split at the ring end still works.
  uint8_t* p = out->readPosition;
  for (uint32_t i = 0; i < n / 2; ++i) {
    if (++p == out->ringEnd) p = out->ringStart;  // the low byte is dropped
    to[i] = static_cast<uint8_t>(*p + 128);
    if (++p == out->ringEnd) p = out->ringStart;
  }
  out->readPosition = p;
}

}  // namespace

uint32_t VexaSoundRingPut(VexaSoundOutput* out, const uint8_t* bytes, uint32_t n) {
  // Free room comes from held, so a put never overwrites unread bytes; held grows before the copy.
  const uint32_t room = out->ringSize - VexaSoundLoad(&out->held);
  if (n > room) n = room;
  if (n == 0) return 0;
  VexaSoundAdd(&out->held, n);
  const uint32_t first = static_cast<uint32_t>(out->ringEnd - out->writePosition);
  if (n < first) {
    std::memcpy(out->writePosition, bytes, n);
    out->writePosition += n;
  } else {
    std::memcpy(out->writePosition, bytes, first);
    std::memcpy(out->ringStart, bytes + first, n - first);
    out->writePosition = out->ringStart + (n - first);
  }
  return n;
}

void VexaSoundRingEmpty(VexaSoundOutput* out) {
  out->readPosition = out->writePosition = out->ringStart;
  VexaSoundStore(&out->held, 0);
}

// The silence goes in front of the held bytes by moving the read position back, wrapping to the
// ring end when it lacks room before it.
uint32_t VexaSoundPutPreload(VexaSoundOutput* out) {
  const uint32_t held = VexaSoundLoad(&out->held);
  if (held >= out->preload || !out->ringStart) return 0;
  const uint32_t n = out->preload - held;
  const uint32_t before = static_cast<uint32_t>(out->readPosition - out->ringStart);
  if (n <= before) {
    out->readPosition -= n;
    std::memset(out->readPosition, 0, n);
  } else {
    std::memset(out->ringStart, 0, before);
    out->readPosition = out->ringEnd - (n - before);
    std::memset(out->readPosition, 0, n - before);
  }
  VexaSoundAdd(&out->held, n);
  const uint64_t perSecond = static_cast<uint64_t>(out->channels) * out->bits * out->rate / 8;
  // The milliseconds come from the device format: 4,410 bytes at 22,050 Hz, 16-bit, mono (44,100
  // B/s) last 100 ms.
  return perSecond ? static_cast<uint32_t>(n * 1000ull / perSecond) : 0;
}

void VexaSoundServiceOutputs(VexaSoundOutput* outputs, uint32_t count, uint32_t currentFrame) {
  // Only the last output's Ready slot is checked here; earlier outputs with a null Ready are
  // skipped one by one below.
  if (count == 0 || !outputs[count - 1].ops.Ready) return;
  for (uint32_t k = 0; k < count; ++k) {
    VexaSoundOutput* out = &outputs[k];
    if (!out->ops.Ready || !out->ringStart) continue;
    const bool past = currentFrame > out->frameThreshold;
    const bool eight = out->eightBit != 0;
    while (out->ops.Ready(out)) {
      const uint32_t held = VexaSoundLoad(&out->held);
      if (!(held > out->chunk || (held != 0 && past))) break;
      uint8_t* memory = nullptr;
      uint32_t offered = 0;
      if (!out->ops.Lock(out, &memory, &offered)) break;
      // An 8-bit device byte uses two ring bytes, so the offer is doubled in ring bytes before it
      // is cut to what is held.
      uint64_t n = eight ? 2ull * offered : offered;
      if (n > held) n = held;
      // Before the threshold the amount is masked with sampleMask (shifted one bit for 8-bit
      // devices, in ring bytes); past it everything held may go.
      if (!past) n &= eight ? static_cast<uint64_t>(out->sampleMask) << 1 : out->sampleMask;
      if (eight) n &= ~uint64_t{1};  // whole 16-bit samples only
      const uint32_t take = static_cast<uint32_t>(n);
      VexaSoundSub(&out->held, take);
      if (eight)
        CopyOut8(out, memory, take);
      else
        CopyOut16(out, memory, take);
      // Unlock is called even with nothing taken so the locked memory is handed back; the break
      // then keeps a device that can't take a whole amount from spinning this loop.
      out->ops.Unlock(out, eight ? take / 2 : take);
      if (take == 0) break;  // nothing the device could take as a whole
    }
  }
}
