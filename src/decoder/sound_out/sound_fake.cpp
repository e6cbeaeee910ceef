// The fake back-end: a device queue drained by the simulated clock.
#include "decoder/sound_out/sound_fake.h"

#include <algorithm>
#include <cstring>

#include "common/timer.h"

// The settings each fake output reads at init; stalled, keepBytes and failOn are also read on
// every Advance, Unlock and SetOnOff call, so tests can flip them on an open output.
VexaFakeSoundConfig g_vexaFakeSound;
// Counted by Close whenever the device it removes was still paused; nothing here resets it.
uint32_t g_vexaFakeSoundClosedPaused = 0;

namespace {

// Lives in the output's backend bytes; Close sets the pointer to null, so a second Close and a
// failed init both find nothing to release.
struct FakePart {
  VexaFakeSoundDevice* device;
};

VexaFakeSoundDevice* Device(VexaSoundOutput* out) {
  return VexaSoundBackendPart<FakePart>(out)->device;
}

// Plays what the time since the last advance allows; a device that has
// played everything it got while playing has run dry.
void Advance(VexaFakeSoundDevice* d) {
  // Unsigned subtraction keeps the elapsed time right across a timer wrap; lastTime moves even
  // when nothing plays, so paused, stalled or stopped time is never played later.
  const uint32_t now = QELTimerRead();
  const uint32_t elapsed = now - d->lastTime;
  d->lastTime = now;
  if (!d->playing || d->paused || g_vexaFakeSound.stalled) return;
  // Bytes owed are elapsed ms × bytes per second / 1000, with the remainder carried: at 176,400
  // B/s, 3 ms gives 529,200, so 529 bytes play and 200 stays in carry.
  d->carry += static_cast<uint64_t>(elapsed) * d->bytesPerSecond;
  const uint64_t can = d->carry / 1000;
  d->carry %= 1000;
  // Owing exactly what is queued is not an underrun; owing more stops the device and empties its
  // queue, and the next non-empty Unlock restarts the clock.
  if (can > d->written - d->played) {
    // More time passed than the queue lasted.
    d->playing = false;
    ++d->underruns;
    VexaSoundStore(&d->output->underrun, 1);
    d->written = d->played = 0;
    d->carry = 0;
    return;
  }
  d->played += can;
}

// A closed or paused device answers 0 without advancing; otherwise it plays the time due and is
// ready while fewer than capacity bytes are queued.
uint32_t Ready(VexaSoundOutput* out) {
  VexaFakeSoundDevice* d = Device(out);
  if (!out->opened || d->paused) return 0;
  Advance(d);
  return d->written - d->played < d->capacity ? 1 : 0;
}

// Hands out the whole free room as scratch memory without advancing first, so the room is as of
// the last Ready; no room gives 0.
uint32_t Lock(VexaSoundOutput* out, uint8_t** memory, uint32_t* bytes) {
  VexaFakeSoundDevice* d = Device(out);
  const uint32_t room = d->capacity - static_cast<uint32_t>(d->written - d->played);
  if (room == 0) return 0;
  d->scratch.resize(room);
  *memory = d->scratch.data();
  *bytes = room;
  return 1;
}

// The first bytes of scratch are taken as written; a non-empty hand-over to a stopped device
// starts it and its clock.
void Unlock(VexaSoundOutput* out, uint32_t bytes) {
  VexaFakeSoundDevice* d = Device(out);
  if (g_vexaFakeSound.keepBytes)
    d->bytes.insert(d->bytes.end(), d->scratch.begin(), d->scratch.begin() + bytes);
  d->written += bytes;
  d->total += bytes;
  if (!d->playing && bytes) {
    d->playing = true;
    d->lastTime = QELTimerRead();
  }
}

void SetVolume(VexaSoundOutput* out, uint32_t level) {
  Device(out)->volume = level;
}
void SetPan(VexaSoundOutput* out, uint32_t pan) {
  Device(out)->pan = pan > 65536 ? 65536 : pan;
}

// Advances first so the time before the pause is played; only real changes of state are counted,
// and lastTime is reset so the paused time is skipped.
uint32_t Pause(VexaSoundOutput* out, uint32_t on) {
  VexaFakeSoundDevice* d = Device(out);
  Advance(d);
  if (on && !d->paused) ++d->pauses;
  if (!on && d->paused) ++d->resumes;
  d->paused = on != 0;
  d->lastTime = QELTimerRead();
  return d->paused ? 1 : 0;
}

uint32_t SetOnOff(VexaSoundOutput* out, uint32_t on) {
  VexaFakeSoundDevice* d = Device(out);
  // Only 1 opens and only 0 closes; any other value, or 1 while failOn is set, leaves the state as
  // it is and returns it.
  if (on == 1 && !out->opened && !g_vexaFakeSound.failOn) {
    out->opened = 1;
    ++d->ons;
  } else if (on == 0 && out->opened) {
    // A closed device drops what it had queued.
    out->opened = 0;
    d->written = d->played = 0;
    d->playing = false;
    ++d->offs;
    return 0;
  }
  return out->opened;
}

void Close(VexaSoundOutput* out) {
  VexaFakeSoundDevice* d = Device(out);
  // Null after an earlier Close or a failed init.
  if (!d) return;
  if (d->paused) ++g_vexaFakeSoundClosedPaused;
  auto& list = VexaFakeSoundDevices();
  // Keeps the open-device list free of a pointer about to be deleted.
  list.erase(std::remove(list.begin(), list.end(), d), list.end());
  delete d;
  VexaSoundBackendPart<FakePart>(out)->device = nullptr;
  out->opened = 0;
}

}  // namespace

std::vector<VexaFakeSoundDevice*>& VexaFakeSoundDevices() {
  static std::vector<VexaFakeSoundDevice*> devices;
  return devices;
}

VexaFakeSoundDevice* VexaFakeSoundDeviceOf(VexaSoundOutput* out) {
  return Device(out);
}

VexaSoundOutputInit VexaFakeSoundBackend(void*) {
  return VexaFakeSoundInitOutput;
}

uint32_t VexaFakeSoundInitOutput(VexaSoundOutput* out, uint32_t rate, uint32_t bits,
                                 uint32_t channels, uint32_t, VexaMovie*) {
  // The record is cleared before failInit is checked, so a failed output has null ops slots, which
  // the service skips.
  std::memset(static_cast<void*>(out), 0, sizeof(*out));
  if (g_vexaFakeSound.failInit) return 0;
  auto* d = new VexaFakeSoundDevice;
  d->rate = rate;
  d->bits = bits;
  d->channels = channels;
  d->bytesPerSecond = VexaSoundBytesPerSecond(rate, bits, channels);
  // Capacity is bufferMs of sound rounded down to a multiple of 4 bytes, using a 64-bit product:
  // 176,400 B/s × 200 ms / 1000 = 35,280.
  d->capacity = static_cast<uint32_t>(static_cast<uint64_t>(d->bytesPerSecond) *
                                      g_vexaFakeSound.bufferMs / 1000) &
                ~3u;
  if (d->capacity == 0) d->capacity = 4;
  d->output = out;
  d->lastTime = QELTimerRead();
  VexaSoundBackendPart<FakePart>(out)->device = d;
  VexaFakeSoundDevices().push_back(d);
  // The last two slots stay null: the fake has no speakers.
  out->ops = {Ready, Lock, Unlock, SetVolume, SetPan, Pause, SetOnOff, Close, nullptr, nullptr};
  out->rate = rate;
  out->bits = bits;
  out->channels = channels;
  out->chunk = g_vexaFakeSound.chunk;
  out->servicesItself = g_vexaFakeSound.servicesItself ? 1 : 0;
  out->opened = 1;
  return 1;
}
