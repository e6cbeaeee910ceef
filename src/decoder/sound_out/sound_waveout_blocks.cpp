// The waveOut back-end's block logic over VexaWaveDevice.
#include <cstring>

#include "common/memory.h"
#include "common/timer.h"
#include "decoder/sound_out/sound_waveout.h"

namespace {

// The device chosen by a test; until one is set, the system's.
const VexaWaveDevice* g_device = nullptr;
bool g_deviceSet = false;

VexaWaveOutPart* Part(VexaSoundOutput* out) {
  return VexaSoundBackendPart<VexaWaveOutPart>(out);
}

constexpr uint32_t kPlayOutMs = 1500;  // longer than the 16 blocks take to play

uint32_t RoundUp32(uint32_t v) {
  return (v + 31) & ~31u;
}

uint8_t Fill(const VexaSoundOutput* out) {
  return out->bits == 16 ? 0 : 0x80;
}

uint8_t* BlockAt(VexaWaveOutPart* w, uint32_t block) {
  return w->blockMemory + static_cast<size_t>(block) * w->blockSize;
}

bool AllDone(VexaWaveOutPart* w) {
  for (void* h : w->headers)
    if (!w->calls->Done(w->device, h)) return false;
  return true;
}

// Forgets the queued blocks the device has played (it plays them in order).
void DropPlayed(VexaWaveOutPart* w) {
  while (w->queueCount && w->calls->Done(w->device, w->headers[w->queue[w->queueStart]])) {
    w->queueStart = static_cast<uint8_t>((w->queueStart + 1) % kVexaWaveBlocks);
    --w->queueCount;
  }
}

void ForgetQueue(VexaWaveOutPart* w) {
  w->queueStart = w->queueCount = 0;
  w->heldByPause = 0;
  w->writtenSinceReset = 0;
}

// Hands a block to the device and notes it at the queue's end.
void QueueBlock(VexaWaveOutPart* w, uint32_t block, uint32_t bytes) {
  DropPlayed(w);
  if (w->queueCount == kVexaWaveBlocks) {  // cannot be: every queued block is a different one
    w->queueStart = static_cast<uint8_t>((w->queueStart + 1) % kVexaWaveBlocks);
    --w->queueCount;
  }
  const uint32_t at = (w->queueStart + w->queueCount) % kVexaWaveBlocks;
  w->queue[at] = static_cast<uint8_t>(block);
  w->lengths[block] = static_cast<uint16_t>(bytes);
  ++w->queueCount;
  w->writtenSinceReset += bytes;
  w->calls->Write(w->device, w->headers[block], bytes);
}

// The reserve is reached (or the sound ends): blocks 0 to the last written go
// to the device in index order, each whole.
void StartBlocks(VexaWaveOutPart* w) {
  w->started = 1;
  for (int32_t i = 0; i <= w->lastWritten; ++i)
    QueueBlock(w, static_cast<uint32_t>(i), w->blockSize);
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
  ForgetQueue(w);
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
  ForgetQueue(w);
  FreeBlocks(w);
}

// An output closed while it plays (a movie closed at its end) lets the
// sound it was given play first: blocks still kept back for the reserve go
// to the device, one block of silence follows the last (a device may mark a
// block done once it has taken it for mixing, before it is heard), and the
// close waits until every block is done, for at most kPlayOutMs. A paused
// or switched-off output has nothing to play out.
void PlayOut(VexaSoundOutput* out) {
  VexaWaveOutPart* w = Part(out);
  if (!w->device || w->paused || !out->opened) return;
  const VexaWaveDevice* dev = w->calls;
  if (!w->started) {
    if (w->lastWritten < 0) return;
    StartBlocks(w);
  }
  const uint32_t start = QELTimerRead();
  bool tail = false;
  while (QELTimerRead() - start < kPlayOutMs) {
    if (!tail) {
      for (uint32_t i = 0; i < kVexaWaveBlocks && !tail; ++i) {
        const uint32_t b = (static_cast<uint32_t>(w->lastWritten) + 1 + i) % kVexaWaveBlocks;
        if (!dev->Done(w->device, w->headers[b])) continue;
        std::memset(BlockAt(w, b), Fill(out), w->blockSize);
        QueueBlock(w, b, w->blockSize);
        w->lastWritten = static_cast<int32_t>(b);
        tail = true;
      }
    } else if (AllDone(w)) {
      return;
    }
    dev->Sleep(1);
  }
}

uint32_t Ready(VexaSoundOutput* out) {
  VexaWaveOutPart* w = Part(out);
  if (w->paused || !out->opened || !w->device) return 0;
  const VexaWaveDevice* dev = w->calls;
  if (w->started) {
    if (AllDone(w)) {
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
  w->lastWritten = w->lockedBlock;
  w->bytesBeforeStart += bytes;
  w->lockedBlock = -1;
  if (w->started) {
    QueueBlock(w, static_cast<uint32_t>(w->lastWritten), bytes);
    return;
  }
  // Blocks are kept back until the reserve is reached. A short block held
  // back has the rest of its memory silenced, so no old sound plays.
  if (bytes < w->blockSize)
    std::memset(BlockAt(w, static_cast<uint32_t>(w->lastWritten)) + bytes, Fill(out),
                w->blockSize - bytes);
  if (w->bytesBeforeStart < w->startThreshold) return;
  StartBlocks(w);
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

// A pause takes the queued blocks off the device where it says how much it
// has played: what was heard is dropped (a partly heard block keeps its
// unheard rest, moved to its start), the device is reset, and the resume
// queues the rest again in order, so the sound goes on from the last sample
// heard. A device that pauses itself may drop or repeat what it had taken
// for mixing. Without a position the device's own pause is used.
void HoldForPause(VexaSoundOutput* out) {
  VexaWaveOutPart* w = Part(out);
  const VexaWaveDevice* dev = w->calls;
  uint32_t played = 0;
  if (!w->started || !dev->Position(w->device, &played)) {
    dev->Pause(w->device, true);
    return;
  }
  DropPlayed(w);
  uint32_t queued = 0;
  for (uint32_t i = 0; i < w->queueCount; ++i)
    queued += w->lengths[w->queue[(w->queueStart + i) % kVexaWaveBlocks]];
  const uint64_t lead = static_cast<uint64_t>(dev->positionLeadMs) *
                        VexaSoundBytesPerSecond(out->rate, out->bits, out->channels) / 1000;
  played = played > lead ? played - static_cast<uint32_t>(lead) : 0;
  played -= played % (out->bits / 8 * out->channels);  // whole sample frames
  const uint32_t unplayed = played < w->writtenSinceReset ? w->writtenSinceReset - played : 0;
  uint32_t heard = unplayed < queued ? queued - unplayed : 0;
  dev->Reset(w->device);
  w->writtenSinceReset = 0;
  w->heldByPause = 1;
  while (w->queueCount && heard) {
    const uint32_t b = w->queue[w->queueStart];
    const uint32_t length = w->lengths[b];
    if (heard >= length) {
      heard -= length;
      w->queueStart = static_cast<uint8_t>((w->queueStart + 1) % kVexaWaveBlocks);
      --w->queueCount;
      continue;
    }
    std::memmove(BlockAt(w, b), BlockAt(w, b) + heard, length - heard);
    w->lengths[b] = static_cast<uint16_t>(length - heard);
    heard = 0;
  }
}

void ResumeFromPause(VexaWaveOutPart* w) {
  if (!w->heldByPause) {
    w->calls->Pause(w->device, false);
    return;
  }
  w->heldByPause = 0;
  const uint32_t count = w->queueCount;
  const uint32_t first = w->queueStart;
  w->queueStart = w->queueCount = 0;
  uint8_t blocks[kVexaWaveBlocks];
  for (uint32_t i = 0; i < count; ++i) blocks[i] = w->queue[(first + i) % kVexaWaveBlocks];
  for (uint32_t i = 0; i < count; ++i) QueueBlock(w, blocks[i], w->lengths[blocks[i]]);
}

uint32_t Pause(VexaSoundOutput* out, uint32_t on) {
  VexaWaveOutPart* w = Part(out);
  if (w->device && (on != 0) != (w->paused != 0)) {
    if (on)
      HoldForPause(out);
    else
      ResumeFromPause(w);
  }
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
  PlayOut(out);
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
