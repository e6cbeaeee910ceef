// The waveOut back-end's block logic over VexaWaveDevice.
#include <cstring>

#include "common/memory.h"
#include "decoder/sound_out/sound_waveout.h"

namespace {

// The device chosen by a test; until one is set, the system's.
const VexaWaveDevice* g_device = nullptr;
bool g_deviceSet = false;

VexaWaveOutPart* Part(VexaSoundOutput* out) {
  return VexaSoundBackendPart<VexaWaveOutPart>(out);
}

uint32_t RoundUp32(uint32_t v) {
  return (v + 31) & ~31u;
}

void FreeBlocks(VexaWaveOutPart* w) {
  utilfree(w->blockMemory);
  w->blockMemory = nullptr;
  for (void*& h : w->headers) h = nullptr;
}

bool OpenDevice(VexaSoundOutput* out) {
  VexaWaveOutPart* w = Part(out);
  const VexaWaveDevice* dev = w->calls;
  const uint32_t perSecond = VexaSoundBytesPerSecond(out->rate, out->bits, out->channels);
  w->blockSize = RoundUp32(perSecond / 16);
  w->startThreshold = RoundUp32(perSecond / 2);
  if (w->startThreshold > w->total) w->startThreshold = w->total;
  w->lockedBlock = w->lastWritten = -1;
  w->started = 0;
  w->bytesBeforeStart = 0;
  const uint64_t headerBytes = (static_cast<uint64_t>(dev->headerBytes) + 7) & ~uint64_t{7};
  const uint64_t bytes =
      (static_cast<uint64_t>(w->blockSize) + sizeof(void*) + headerBytes) * kVexaWaveBlocks;
  if (bytes > 0x7FFFFFFFu) return false;
  w->blockMemory = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(bytes)));
  if (!w->blockMemory) return false;
  uint8_t* blocks = w->blockMemory;
  auto** pointers =
      reinterpret_cast<void**>(blocks + static_cast<size_t>(w->blockSize) * kVexaWaveBlocks);
  uint8_t* headers = reinterpret_cast<uint8_t*>(pointers + kVexaWaveBlocks);
  std::memset(headers, 0, static_cast<size_t>(headerBytes) * kVexaWaveBlocks);
  std::memset(blocks, out->bits == 16 ? 0 : 0x80,
              static_cast<size_t>(w->blockSize) * kVexaWaveBlocks);
  for (uint32_t i = 0; i < kVexaWaveBlocks; ++i)
    pointers[i] = w->headers[i] = headers + i * headerBytes;
  w->device = dev->Open(out->rate, out->bits, out->channels);
  if (!w->device) {
    FreeBlocks(w);
    return false;
  }
  for (uint32_t i = 0; i < kVexaWaveBlocks; ++i)
    dev->Prepare(w->device, w->headers[i], blocks + static_cast<size_t>(i) * w->blockSize,
                 w->blockSize);
  return true;
}

void CloseDevice(VexaWaveOutPart* w) {
  if (!w->device) return;
  const VexaWaveDevice* dev = w->calls;
  dev->Reset(w->device);
  for (void* h : w->headers) dev->Unprepare(w->device, h, w->blockSize);
  dev->Close(w->device);
  w->device = nullptr;
  FreeBlocks(w);
}

uint32_t Ready(VexaSoundOutput* out) {
  VexaWaveOutPart* w = Part(out);
  if (w->paused || !out->opened || !w->device) return 0;
  const VexaWaveDevice* dev = w->calls;
  if (w->started) {
    bool allDone = true;
    for (void* h : w->headers) allDone = allDone && dev->Done(w->device, h);
    if (allDone) {
      // The device ran dry: a fresh reserve before it plays again.
      VexaSoundStore(&out->underrun, 1);
      w->started = 0;
      w->bytesBeforeStart = 0;
      w->lastWritten = w->lockedBlock = -1;
    }
  }
  const int32_t next = (w->lastWritten + 1) % static_cast<int32_t>(kVexaWaveBlocks);
  int32_t offered = -1;
  if (dev->Done(w->device, w->headers[next])) {
    offered = next;
  } else {
    for (uint32_t i = 0; i < kVexaWaveBlocks && offered < 0; ++i)
      if (dev->Done(w->device, w->headers[i])) offered = static_cast<int32_t>(i);
  }
  if (offered < 0) return 0;
  w->lockedBlock = offered;
  return 1;
}

uint32_t Lock(VexaSoundOutput* out, uint8_t** memory, uint32_t* bytes) {
  VexaWaveOutPart* w = Part(out);
  if (w->lockedBlock < 0) return 0;
  *memory = w->blockMemory + static_cast<size_t>(w->lockedBlock) * w->blockSize;
  *bytes = w->blockSize;
  return 1;
}

void Unlock(VexaSoundOutput* out, uint32_t bytes) {
  VexaWaveOutPart* w = Part(out);
  if (w->lockedBlock < 0) return;
  const VexaWaveDevice* dev = w->calls;
  w->lastWritten = w->lockedBlock;
  w->bytesBeforeStart += bytes;
  w->lockedBlock = -1;
  if (w->started) {
    dev->Write(w->device, w->headers[w->lastWritten], bytes);
    return;
  }
  // Blocks are kept back until the reserve is reached. A short block held
  // back has the rest of its memory silenced, so no old sound plays.
  if (bytes < w->blockSize)
    std::memset(w->blockMemory + static_cast<size_t>(w->lastWritten) * w->blockSize + bytes,
                out->bits == 16 ? 0 : 0x80, w->blockSize - bytes);
  if (w->bytesBeforeStart < w->startThreshold) return;
  w->started = 1;
  for (int32_t i = 0; i <= w->lastWritten; ++i) dev->Write(w->device, w->headers[i], w->blockSize);
}

void Apply(VexaSoundOutput* out) {
  VexaWaveOutPart* w = Part(out);
  if (w->device) w->calls->SetVolume(w->device, VexaWaveOutVolumeWord(w->volume, w->pan));
}

void SetVolume(VexaSoundOutput* out, uint32_t level) {
  if (level > 65535) level = 65535;
  Part(out)->volume = (level + 1) * 32767 / 65536;
  Apply(out);
}

void SetPan(VexaSoundOutput* out, uint32_t pan) {
  Part(out)->pan = pan > 65536 ? 65536 : pan;
  Apply(out);
}

uint32_t Pause(VexaSoundOutput* out, uint32_t on) {
  VexaWaveOutPart* w = Part(out);
  if (w->device) w->calls->Pause(w->device, on != 0);
  w->paused = on ? 1 : 0;
  return w->paused;
}

uint32_t SetOnOff(VexaSoundOutput* out, uint32_t on) {
  VexaWaveOutPart* w = Part(out);
  if (on == 1) {
    if (!out->opened && OpenDevice(out)) out->opened = 1;
  } else if (on == 0) {
    if (out->opened) {
      CloseDevice(w);
      out->opened = 0;
    }
    return 0;
  }
  return out->opened;
}

void Close(VexaSoundOutput* out) {
  CloseDevice(Part(out));
  out->opened = 0;
}

}  // namespace

void VexaWaveOutSetDevice(const VexaWaveDevice* device) {
  g_device = device;
  g_deviceSet = device != nullptr;
}

uint32_t VexaWaveOutVolumeWord(uint32_t volume, uint32_t pan) {
  uint32_t left = volume, right = volume;
  if (pan <= 32767)
    right = volume * pan / 32767;
  else
    left = volume * (65536 - pan) / 32769;
  return (left & 0xFFFF) | (right << 16);
}

VexaSoundOutputInit VexaWaveOutBackend(void*) {
  return VexaWaveOutInitOutput;
}

uint32_t VexaWaveOutInitOutput(VexaSoundOutput* out, uint32_t rate, uint32_t bits,
                               uint32_t channels, uint32_t, VexaMovie* movie) {
  std::memset(static_cast<void*>(out), 0, sizeof(*out));
  const VexaWaveDevice* device = g_deviceSet ? g_device : VexaWaveOutSystemDevice();
  if (!device) return 0;
  VexaWaveOutPart* w = Part(out);
  out->rate = rate;
  out->bits = bits;
  out->channels = channels;
  w->calls = device;
  w->total = VexaSoundMovieBytes(movie, VexaSoundBytesPerSecond(rate, bits, channels));
  w->volume = w->pan = 32767;
  out->opened = 1;
  out->ops = {Ready, Lock, Unlock, SetVolume, SetPan, Pause, SetOnOff, Close, nullptr, nullptr};
  if (!OpenDevice(out)) {
    out->opened = 0;
    return 0;
  }
  out->chunk = bits == 16 ? w->blockSize : 2 * w->blockSize;
  out->latency = 0;
  return 1;
}
