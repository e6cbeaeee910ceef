// The DirectSound back-end's shared object and its per-output cursor logic
// over VexaDsCalls.
#include <cmath>
#include <cstring>

#include "common/timer.h"
#include "decoder/sound_out/sound_dsound.h"

namespace {

constexpr uint32_t kLapMs = 540;
constexpr uint32_t kFreshMs = 12;       // a measurement this young is used again
constexpr uint32_t kMaxRetries = 50;    // lost-buffer retries (10 ms apart) before giving up
constexpr uint32_t kStartWaitMs = 500;  // longest wait for a started buffer's cursor
// A cursor may run this far ahead of the time between two readings (cursors
// that move a device period or a block at a time, the timer's millisecond
// steps, the readings' own spread).
constexpr uint32_t kCursorSlackMs = 50;
constexpr uint32_t kCursorSlackBytes = 1024;

// The back-end's globals, changed only by the entry, output init and Close
// (all on the caller's thread).
struct DsGlobals {
  bool chosen = false;  // an object (or null: our own) was chosen
  void* parameter = nullptr;
  void* object = nullptr;  // in use
  bool ownObject = false;
  uint32_t users = 0;
  uint32_t outputs = 0;
  bool loaded = false;
  bool setPrimaryFormat = false;
  void* primary = nullptr;
  bool emulated = false;
  const VexaDsCalls* calls = nullptr;  // a test's
};
DsGlobals g_ds;

const VexaDsCalls* Calls() {
  return g_ds.calls ? g_ds.calls : VexaDirectSoundSystemCalls();
}
VexaDsPart* Part(VexaSoundOutput* out) {
  return VexaSoundBackendPart<VexaDsPart>(out);
}

bool AddUser() {
  const VexaDsCalls* c = Calls();
  if (++g_ds.users == 1) {
    if (g_ds.ownObject) {
      g_ds.object = c->Create();
      if (!g_ds.object) {
        --g_ds.users;
        return false;
      }
      g_ds.setPrimaryFormat = c->SetPriority(g_ds.object);
    }
    g_ds.emulated = c->Emulated(g_ds.object);
  }
  return true;
}

void DropUser() {
  if (g_ds.users == 0 || --g_ds.users != 0 || !g_ds.ownObject) return;
  const VexaDsCalls* c = Calls();
  // The primary buffer goes with the object that made it.
  if (g_ds.primary) c->ReleaseBuffer(g_ds.primary);
  g_ds.primary = nullptr;
  c->ReleaseObject(g_ds.object);
  g_ds.object = nullptr;
  g_ds.chosen = false;
}

uint32_t Ahead(uint32_t from, uint32_t to, uint32_t size) {
  return to >= from ? to - from : to + size - from;
}

// Locks with the lost-buffer retry; false when the buffer cannot be had.
// While the output closes a lost buffer is not waited for: it has nothing
// left to play (lost is noted).
bool LockBuffer(VexaDsPart* p, uint32_t offset, uint32_t bytes) {
  const VexaDsCalls* c = Calls();
  for (uint32_t tries = 0; tries <= kMaxRetries; ++tries) {
    const int r =
        c->Lock(p->buffer, offset, bytes, &p->lock1, &p->lock1Bytes, &p->lock2, &p->lock2Bytes);
    if (r == kVexaDsOk) return true;
    if (r != kVexaDsLost) break;
    if (p->closing) {
      p->lost = 1;
      break;
    }
    c->Sleep(10);
    c->Restore(p->buffer);
  }
  p->lock1 = p->lock2 = nullptr;
  p->lock1Bytes = p->lock2Bytes = 0;
  return false;
}

void PlayBuffer(VexaDsPart* p) {
  const VexaDsCalls* c = Calls();
  for (uint32_t tries = 0; tries <= kMaxRetries; ++tries) {
    if (c->Play(p->buffer) != kVexaDsLost) return;
    c->Sleep(10);
    c->Restore(p->buffer);
  }
}

void Silence(VexaDsPart* p, uint32_t offset, uint32_t bytes) {
  if (bytes == 0 || !LockBuffer(p, offset, bytes)) return;
  const int fill = p->bits == 16 ? 0 : 0x80;
  if (p->lock1) std::memset(p->lock1, fill, p->lock1Bytes);
  if (p->lock2) std::memset(p->lock2, fill, p->lock2Bytes);
  Calls()->Unlock(p->buffer, p->lock1, p->lock1Bytes, p->lock2, p->lock2Bytes);
}

// Two readings less than 1024 bytes apart in both cursors.
bool ReadCursors(VexaDsPart* p, uint32_t* play, uint32_t* write) {
  const VexaDsCalls* c = Calls();
  uint32_t p0 = 0, w0 = 0, p1 = 0, w1 = 0;
  if (!c->Cursors(p->buffer, &p0, &w0)) return false;
  for (int tries = 0; tries < 100; ++tries) {
    if (!c->Cursors(p->buffer, &p1, &w1)) return false;
    if (p1 >= p0 && p1 - p0 < 1024 && w1 >= w0 && w1 - w0 < 1024) {
      *play = p1;
      *write = w1;
      return true;
    }
    p0 = p1;
    w0 = w1;
  }
  return false;
}

// The play cursor has moved on to play: what it passed has played, and
// silence takes its place, so a play cursor that runs past the writing (the
// track's end, a late service) plays silence, never sound from a lap before.
void PlayedUpTo(VexaDsPart* p, uint32_t play) {
  const uint32_t passed = Ahead(p->lastPlay, play, p->bufferSize);
  p->queued = passed < p->queued ? p->queued - passed : 0;
  if (passed < p->soundAhead) {
    p->soundAhead -= passed;
  } else {
    const uint32_t past = p->pastSound + (passed - p->soundAhead);
    p->pastSound = past < p->bufferSize ? past : p->bufferSize;
    p->soundAhead = 0;
  }
  Silence(p, p->lastPlay, passed);
  p->lastPlay = play;
}

void StartPlaying(VexaDsPart* p) {
  const VexaDsCalls* c = Calls();
  p->playing = 1;
  p->paused = 0;
  uint32_t from = 0, write = 0;
  c->Cursors(p->buffer, &from, &write);
  PlayBuffer(p);
  uint32_t noted = 0;
  c->Cursors(p->buffer, &noted, &write);
  uint32_t notedTime = QELTimerRead();
  const uint32_t begun = notedTime;
  bool moved = false;
  // Until the play cursor lies in the first write chunk; a buffer that does
  // not move for 50 ms is started again. Bounded, so no service hangs here.
  for (int spins = 0; spins < 10000; ++spins) {
    uint32_t play = 0;
    c->Cursors(p->buffer, &play, &write);
    if (play <= p->writeChunk) break;
    const uint32_t now = QELTimerRead();
    if (now - begun > kStartWaitMs) break;
    if (play != noted) moved = true;
    if (!moved && now - notedTime > 50) {
      PlayBuffer(p);
      c->Cursors(p->buffer, &noted, &write);
      notedTime = now;
    }
  }
  uint32_t play = from;
  p->lastWrite = write;
  c->Cursors(p->buffer, &play, &p->lastWrite);
  p->lastPlay = from;
  PlayedUpTo(p, play);
  p->lastCheckTime = QELTimerRead();
}

// Two write chunks of silence, writing on after them: after the writing, or
// at the device's write cursor (its first safe place to write).
void Reposition(VexaSoundOutput* out, bool afterTheWriting) {
  VexaDsPart* p = Part(out);
  VexaSoundStore(&out->underrun, 1);
  const uint32_t at = afterTheWriting ? p->writeOffset : p->lastWrite;
  if (!afterTheWriting) {
    p->queued = Ahead(p->lastPlay, at, p->bufferSize);
    if (p->soundAhead > p->queued) p->soundAhead = p->queued;
  }
  Silence(p, at, 2 * p->writeChunk);
  p->writeOffset = (at + 2 * p->writeChunk) % p->bufferSize;
  p->queued += 2 * p->writeChunk;
}

// A cursor's movement since the last reading, checked against the time that
// passed: a small step back is the jitter some drivers show (no movement;
// the last position stays), and a step further than the elapsed time could
// have played is no sound played (false: the reading is not used).
bool Moved(const VexaDsPart* p, uint32_t elapsedMs, uint32_t* cursor, uint32_t last,
           uint32_t* moved) {
  if (*moved == 0) return true;
  if (Ahead(*cursor, last, p->bufferSize) <= p->writeChunk) {
    *cursor = last;
    *moved = 0;
    return true;
  }
  const uint64_t perSecond = VexaSoundBytesPerSecond(p->rate, p->bits, p->channels);
  const uint64_t most = perSecond * (elapsedMs + kCursorSlackMs) / 1000 + kCursorSlackBytes;
  return *moved <= most;
}

// Measures the cursors; false when the reading is unreliable. lapped: the
// gap since the last measurement may hide a whole lap.
bool Measure(VexaDsPart* p, bool* lapped) {
  uint32_t play = 0, write = 0;
  if (!ReadCursors(p, &play, &write)) return false;
  const uint32_t now = QELTimerRead();
  const uint32_t elapsed = now - p->lastCheckTime;
  *lapped = elapsed >= p->lapTime;
  uint32_t dPlay = Ahead(p->lastPlay, play, p->bufferSize);
  uint32_t dWrite = Ahead(p->lastWrite, write, p->bufferSize);
  if (!*lapped && (!Moved(p, elapsed, &play, p->lastPlay, &dPlay) ||
                   !Moved(p, elapsed, &write, p->lastWrite, &dWrite)))
    return false;
  const uint32_t diff = dPlay > dWrite ? dPlay - dWrite : dWrite - dPlay;
  if (diff > p->bufferSize / 2) return false;
  if (*lapped) {
    // Where the play cursor went in the gap is not known: nothing written
    // counts as ahead of it.
    p->queued = p->soundAhead = 0;
    p->pastSound = p->bufferSize;
    p->lastPlay = play;
  } else {
    PlayedUpTo(p, play);
  }
  p->lastWrite = write;
  p->lastCheckTime = now;
  return true;
}

// Bytes from the last play cursor to the last write cursor: what the device
// has taken for mixing and no writing changes any more.
uint32_t Committed(const VexaDsPart* p) {
  return Ahead(p->lastPlay, p->lastWrite, p->bufferSize);
}

// The writing has been caught up: the play cursor has reached the write
// offset or gone past it (a loop's next pass, a late service), or the write
// offset lies so close to the device's write cursor that the device may take
// it for mixing before the next bytes land there (its cursors move a mixing
// period at a time, and the reading may be kFreshMs old). Measured in time,
// not in bytes, so a buffer of few bytes per second is caught up as early
// as one of many; the buffer's nearly empty mark says the same for a
// fast one.
bool CaughtUp(const VexaDsPart* p, uint32_t room) {
  const uint64_t perSecond = VexaSoundBytesPerSecond(p->rate, p->bits, p->channels);
  const uint64_t margin = p->writeChunk + perSecond * kFreshMs / 1000;
  return p->queued < Committed(p) + margin || room >= p->nearlyEmpty;
}

uint32_t Ready(VexaSoundOutput* out) {
  VexaDsPart* p = Part(out);
  if (p->paused || !out->opened || !p->buffer) return 0;
  if (!p->playing) return 1;
  bool lapped = false;
  if (QELTimerRead() - p->lastCheckTime > kFreshMs) {
    if (!Measure(p, &lapped)) return 0;
    if (lapped) {
      // The gap may hide a lap: the device's first safe place to write.
      Reposition(out, false);
      if (!Measure(p, &lapped)) return 0;
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t room = Ahead(p->writeOffset, p->lastPlay, p->bufferSize);
    room = room < 1024 ? 0 : (room - 1024) & ~3u;
    if (!CaughtUp(p, room)) {
      if (room < p->writeChunk && (p->writable == 0 || room == 0)) return 0;
      p->writable = room;
      return room ? 1 : 0;
    }
    if (pass) return 0;
    // Writing starts again ahead of the play cursor, after two write chunks
    // of silence: after the sound not yet played where the write offset
    // still lies beyond the device's write cursor (a track's last sound is
    // heard whole), else at the write cursor, the first safe place (never
    // behind the play cursor, where the next bytes would play a lap late).
    Reposition(out, p->queued > Committed(p));
    if (!Measure(p, &lapped)) return 0;
  }
  return 0;
}

uint32_t Lock(VexaSoundOutput* out, uint8_t** memory, uint32_t* bytes) {
  VexaDsPart* p = Part(out);
  if (!p->writable || !LockBuffer(p, p->writeOffset, p->writable)) return 0;
  *memory = p->lock1;
  *bytes = p->lock1Bytes;
  return p->lock1 && p->lock1Bytes ? 1 : 0;
}

void Unlock(VexaSoundOutput* out, uint32_t bytes) {
  VexaDsPart* p = Part(out);
  p->writeOffset = (p->writeOffset + bytes) % p->bufferSize;
  p->writable = bytes < p->writable ? p->writable - bytes : 0;
  p->queued = p->queued + bytes < p->bufferSize ? p->queued + bytes : p->bufferSize;
  p->soundAhead = p->queued;
  p->pastSound = 0;
  Calls()->Unlock(p->buffer, p->lock1, bytes < p->lock1Bytes ? bytes : p->lock1Bytes, p->lock2, 0);
  if (!p->playing && p->writable == 0 && !p->paused) StartPlaying(p);
}

void Apply(VexaSoundOutput* out) {
  VexaDsPart* p = Part(out);
  const VexaDsCalls* c = Calls();
  c->SetFrequency(p->buffer, out->rate);
  c->SetPan(p->buffer, VexaDirectSoundPan(p->pan));
  c->SetVolume(p->buffer, VexaDirectSoundDb(p->volume, 3333.333));
}

void SetVolume(VexaSoundOutput* out, uint32_t level) {
  Part(out)->volume = level > 32767 ? 32767 : level;
  Apply(out);
}

void SetPan(VexaSoundOutput* out, uint32_t pan) {
  Part(out)->pan = pan > 65536 ? 65536 : pan;
  Apply(out);
}

void SetSpeakers(VexaSoundOutput* out, const uint32_t* speakers, uint32_t count) {
  VexaDsPart* p = Part(out);
  p->speakerCount = count > 8 ? 8 : count;
  for (uint32_t i = 0; i < p->speakerCount; ++i) p->speakers[i] = speakers[i];
  Apply(out);
}

void SetSpeakerVolumes(VexaSoundOutput* out, const uint32_t* speakers, const uint32_t* volumes,
                       uint32_t count) {
  VexaDsPart* p = Part(out);
  p->speakerVolumeCount = count > 8 ? 8 : count;
  for (uint32_t i = 0; i < p->speakerVolumeCount; ++i) {
    p->speakers[i] = speakers[i];
    p->speakerVolumes[i] = VexaDirectSoundDb(volumes[i] > 32767 ? 32767 : volumes[i], 2000);
  }
  Apply(out);
}

uint32_t Pause(VexaSoundOutput* out, uint32_t on) {
  VexaDsPart* p = Part(out);
  if (on) {
    if (p->playing) Calls()->Stop(p->buffer);
    p->paused = 1;
    return 1;
  }
  p->paused = 0;
  if (!p->playing) {
    if (p->writable == 0) StartPlaying(p);
  } else {
    PlayBuffer(p);
    // A pause is no underrun: the lap count starts again here.
    p->lastCheckTime = QELTimerRead();
  }
  return 0;
}

uint32_t SetOnOff(VexaSoundOutput* out, uint32_t on) {
  VexaDsPart* p = Part(out);
  const VexaDsCalls* c = Calls();
  if (on == 1) {
    if (!out->opened) {
      p->playing = 0;
      out->opened = 1;
      p->writeOffset = 0;
      p->writable = p->preRoll;
    }
    return out->opened;
  }
  if (on == 0) {
    if (out->opened) {
      if (c->Stop(p->buffer))
        for (int spins = 0; spins < 100 && c->Playing(p->buffer); ++spins) c->Sleep(1);
      c->SetPosition(p->buffer, 0);
      Silence(p, 0, p->bufferSize);
      p->queued = p->soundAhead = 0;
      p->pastSound = p->bufferSize;
      out->opened = 0;
    }
    return 0;
  }
  return out->opened;
}

// An output closed while it still plays (a movie closed at its end) plays
// the sound written to its end first: until the play cursor has gone a write
// chunk past it (a device may report as played what it has taken for mixing
// but not yet sounded; silence lies there), for at most the lap time, beyond
// which the cursor cannot be followed. A paused or switched-off output has
// nothing to play out, nor has a buffer that cannot play: one that was lost
// or has stopped on its own.
void PlayOut(VexaSoundOutput* out) {
  VexaDsPart* p = Part(out);
  if (!out->opened || !p->playing || p->paused) return;
  const VexaDsCalls* c = Calls();
  p->closing = 1;
  const uint32_t start = QELTimerRead();
  for (;;) {
    if (!c->Playing(p->buffer)) return;
    bool lapped = false;
    if (Measure(p, &lapped) && p->pastSound >= p->writeChunk) return;
    if (p->lost || QELTimerRead() - start >= p->lapTime) return;
    c->Sleep(1);
  }
}

void Close(VexaSoundOutput* out) {
  VexaDsPart* p = Part(out);
  if (!p->buffer) return;
  const VexaDsCalls* c = Calls();
  PlayOut(out);
  c->Stop(p->buffer);
  p->paused = 1;
  c->ReleaseBuffer(p->buffer);
  p->buffer = nullptr;
  --g_ds.outputs;
  out->opened = 0;
  DropUser();
}

}  // namespace

void VexaDirectSoundSetCalls(const VexaDsCalls* calls) {
  g_ds.calls = calls;
}
void VexaDirectSoundResetForTests() {
  const VexaDsCalls* calls = g_ds.calls;
  g_ds = DsGlobals{};
  g_ds.calls = calls;
}

int32_t VexaDirectSoundDb(uint32_t volume, double factor) {
  if (volume == 0) return -10000;
  const double db = std::round(factor * std::log10(volume / 32767.0));
  return db < -10000 ? -10000 : static_cast<int32_t>(db);
}

int32_t VexaDirectSoundPan(uint32_t pan) {
  return static_cast<int32_t>((static_cast<int64_t>(pan) - 32768) * 10000 / 32768);
}

VexaSoundOutputInit VexaDirectSoundBackend(void* object) {
  const VexaDsCalls* c = Calls();
  if (!c) return nullptr;
  if (!g_ds.chosen) {
    g_ds.chosen = true;
    g_ds.parameter = object;
  } else if (object != g_ds.parameter) {
    if (g_ds.outputs != 0) return nullptr;
    g_ds.parameter = object;
  }
  if (object) {
    g_ds.ownObject = false;
    g_ds.object = object;
  } else {
    g_ds.ownObject = true;
    if (!g_ds.loaded) g_ds.loaded = c->Load();
    if (!g_ds.loaded) return nullptr;
  }
  if (!AddUser()) return nullptr;
  DropUser();
  return VexaDirectSoundInitOutput;
}

uint32_t VexaDirectSoundInitOutput(VexaSoundOutput* out, uint32_t rate, uint32_t bits,
                                   uint32_t channels, uint32_t, VexaMovie* movie) {
  std::memset(static_cast<void*>(out), 0, sizeof(*out));
  const VexaDsCalls* c = Calls();
  if (!c || !AddUser()) return 0;
  VexaDsPart* p = Part(out);
  out->rate = p->rate = rate;
  out->bits = p->bits = bits;
  out->channels = p->channels = channels;
  const uint32_t perSecond = VexaSoundBytesPerSecond(rate, bits, channels);
  p->bufferSize = static_cast<uint32_t>((perSecond * 600ull / 1000 + 1023) & ~uint64_t{1023});
  p->writeChunk = static_cast<uint32_t>((perSecond * 50ull / 1000 + 255) & ~uint64_t{255});
  p->nearlyEmpty = static_cast<uint32_t>(p->bufferSize * 9ull / 10);
  p->lapTime = kLapMs;
  if (g_ds.setPrimaryFormat) {
    g_ds.primary = c->CreatePrimary(g_ds.object, rate, bits, channels);
    g_ds.setPrimaryFormat = false;
  }
  p->buffer = c->CreateBuffer(g_ds.object, rate, bits, channels, p->bufferSize);
  if (!p->buffer) {
    DropUser();
    return 0;
  }
  out->chunk = bits == 16 ? p->writeChunk : 2 * p->writeChunk;
  p->volume = p->pan = 32767;
  Apply(out);
  Silence(p, 0, p->bufferSize);
  // The pre-roll: the whole movie when shorter than the buffer; with no
  // playback rate one write chunk.
  const uint32_t whole = VexaSoundMovieHeadOf(movie).rateNumerator
                             ? VexaSoundMovieBytes(movie, perSecond)
                             : p->writeChunk;
  p->preRoll = whole < p->bufferSize ? whole : p->bufferSize;
  p->playing = 0;
  p->writeOffset = 0;
  p->writable = p->preRoll;
  ++g_ds.outputs;
  p->paused = 0;
  out->opened = 1;
  out->ops = {Ready, Lock,     Unlock, SetVolume,   SetPan,
              Pause, SetOnOff, Close,  SetSpeakers, SetSpeakerVolumes};
  return 1;
}
