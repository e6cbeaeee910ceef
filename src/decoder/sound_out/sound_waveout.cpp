// The waveOut back-end's Win32 binding: the wave mapper through winmm, polled
// for done blocks (no callback).
#include "decoder/sound_out/sound_waveout.h"

#include <windows.h>
// after windows.h
#include <mmsystem.h>

#include <cstring>

namespace {

HWAVEOUT Handle(void* device) {
  return static_cast<HWAVEOUT>(device);
}
WAVEHDR* Header(void* header) {
  return static_cast<WAVEHDR*>(header);
}

// Block align is bytes per frame: 16-bit stereo gives 4, so 22,050 Hz makes 88,200 bytes per
// second.
void* Open(uint32_t rate, uint32_t bits, uint32_t channels) {
  WAVEFORMATEX f;
  std::memset(&f, 0, sizeof(f));
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = static_cast<WORD>(bits);
  f.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  HWAVEOUT h = nullptr;
  // CALLBACK_NULL: the device sends no notices, so the back-end learns of played blocks only
  // through Done.
  if (waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return nullptr;
  return h;
}

void Prepare(void* device, void* header, uint8_t* block, uint32_t bytes) {
  WAVEHDR* h = Header(header);
  h->lpData = reinterpret_cast<LPSTR>(block);
  h->dwBufferLength = bytes;
  waveOutPrepareHeader(Handle(device), h, sizeof(WAVEHDR));
  // Marked done after preparing so a block that was never written reads as free.
  h->dwFlags |= WHDR_DONE;
}

bool Done(void*, void* header) {
  // The device sets the done flag from its own side, so the flag is read with an acquire load.
  return (__atomic_load_n(&Header(header)->dwFlags, __ATOMIC_ACQUIRE) & WHDR_DONE) != 0;
}

void Write(void* device, void* header, uint32_t bytes) {
  WAVEHDR* h = Header(header);
  h->dwBufferLength = bytes;
  h->dwFlags &= ~WHDR_DONE;
  // A failed write puts the done mark back so the block is not waited on forever.
  if (waveOutWrite(Handle(device), h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) h->dwFlags |= WHDR_DONE;
}

void Pause(void* device, bool on) {
  if (on)
    waveOutPause(Handle(device));
  else
    waveOutRestart(Handle(device));
}

void SetVolume(void* device, uint32_t leftRight) {
  waveOutSetVolume(Handle(device), leftRight);
}
void Reset(void* device) {
  waveOutReset(Handle(device));
}

void Unprepare(void* device, void* header, uint32_t bytes) {
  WAVEHDR* h = Header(header);
  h->dwBufferLength = bytes;
  waveOutUnprepareHeader(Handle(device), h, sizeof(WAVEHDR));
  h->dwFlags |= WHDR_DONE;
}

void Close(void* device) {
  waveOutClose(Handle(device));
}

bool Position(void* device, uint32_t* bytes) {
  MMTIME t;
  std::memset(&t, 0, sizeof(t));
  t.wType = TIME_BYTES;
  // The device may answer in a unit other than bytes; that counts as not knowing the position.
  if (waveOutGetPosition(Handle(device), &t, sizeof(t)) != MMSYSERR_NOERROR ||
      t.wType != TIME_BYTES)
    return false;
  *bytes = t.u.cb;
  return true;
}

void SleepMs(uint32_t ms) {
  ::Sleep(ms);
}

// The played position counts what the device has taken for mixing but not
// yet sounded, which a reset drops: 20 to 30 ms (a 10 ms mixing period), measured under wine at
// 11,025 and 22,050 Hz.
constexpr uint32_t kPositionLeadMs = 25;

// The entries follow the field order of VexaWaveDevice.
const VexaWaveDevice kSystem = {sizeof(WAVEHDR), Open,      Prepare,        Done,      Write,
                                Pause,           SetVolume, Reset,          Unprepare, Close,
                                Position,        SleepMs,   kPositionLeadMs};

}  // namespace

const VexaWaveDevice* VexaWaveOutSystemDevice() {
  return &kSystem;
}
