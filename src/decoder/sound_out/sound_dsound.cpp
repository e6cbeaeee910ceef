// The DirectSound back-end's Win32 binding: DSOUND.DLL loaded at run time,
// the object's priority level on the program's own window, and the buffer
// calls the cursor logic makes.
#include "decoder/sound_out/sound_dsound.h"

#include <windows.h>
// after windows.h, in this order
#include <mmsystem.h>
// after mmsystem.h
#include <dsound.h>

#include <cstring>

namespace {

using CreateRoutine = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);
HMODULE g_library = nullptr;
CreateRoutine g_create = nullptr;
HWND g_window = nullptr;
// Set once the cooperation window has been chosen; later calls reuse g_window without enumerating
// again.
bool g_windowChosen = false;

IDirectSound* Object(void* o) {
  return static_cast<IDirectSound*>(o);
}
IDirectSoundBuffer* Buffer(void* b) {
  return static_cast<IDirectSoundBuffer*>(b);
}

// Plain PCM format: the block is bytes per sample times channels, and the average rate is that
// times the sample rate. For example, 16-bit stereo at 44100 Hz gives nBlockAlign 4 and
// nAvgBytesPerSec 176400.
WAVEFORMATEX Format(uint32_t rate, uint32_t bits, uint32_t channels) {
  WAVEFORMATEX f;
  std::memset(&f, 0, sizeof(f));
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = static_cast<WORD>(bits);
  f.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

struct WindowSearch {
  HWND ownModule = nullptr;  // the last top-level window of this program module
  HWND ofProcess = nullptr;  // the first of the process
};

// EnumWindows callback that skips windows of other processes. It returns TRUE every time, so
// enumeration covers all top-level windows: ofProcess keeps the first match and ownModule ends as
// the last.
BOOL CALLBACK ConsiderWindow(HWND w, LPARAM param) {
  auto* s = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != GetCurrentProcessId()) return TRUE;
  if (!s->ofProcess) s->ofProcess = w;
  const auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE));
  // A window counts as the program's own when its instance handle is the executable's module and
  // it is not a child window.
  if (module == GetModuleHandleA(nullptr) && !(GetWindowLongA(w, GWL_STYLE) & WS_CHILD))
    s->ownModule = w;
  return TRUE;
}

// Chosen once: the program's own last top-level window in Z order, else the
// process's first, else the active one; a process with no window at all
// (a console test) takes the desktop so the level can still be set.
HWND CooperationWindow() {
  if (g_windowChosen) return g_window;
  WindowSearch s;
  EnumWindows(ConsiderWindow, reinterpret_cast<LPARAM>(&s));
  g_window = s.ownModule ? s.ownModule : s.ofProcess ? s.ofProcess : GetActiveWindow();
  if (!g_window) g_window = GetDesktopWindow();
  g_windowChosen = true;
  return g_window;
}

bool Load() {
  if (g_create) return true;
  // Suppresses the system's error boxes while the DLL is looked for, so a machine without it fails
  // quietly; the previous mode is restored straight after.
  const UINT old = SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
  g_library = LoadLibraryA("DSOUND.DLL");
  SetErrorMode(old);
  if (!g_library) return false;
  // The cast through void* turns the FARPROC into the create routine's type.
  g_create = reinterpret_cast<CreateRoutine>(
      reinterpret_cast<void*>(GetProcAddress(g_library, "DirectSoundCreate")));
  return g_create != nullptr;
}

void* Create() {
  IDirectSound* ds = nullptr;
  // Creates the object on the default device (null GUID) with no aggregation; fails at once when
  // Load has not found the routine.
  if (!g_create || FAILED(g_create(nullptr, &ds, nullptr))) return nullptr;
  return ds;
}

bool SetPriority(void* o) {
  return SUCCEEDED(Object(o)->SetCooperativeLevel(CooperationWindow(), DSSCL_PRIORITY));
}

bool Emulated(void* o) {
  DSCAPS caps;
  std::memset(&caps, 0, sizeof(caps));
  caps.dwSize = sizeof(caps);
  // True only when the caps can be read and mark the driver as emulated; a failing GetCaps counts
  // as not emulated.
  return SUCCEEDED(Object(o)->GetCaps(&caps)) && (caps.dwFlags & DSCAPS_EMULDRIVER);
}

void ReleaseObject(void* o) {
  Object(o)->Release();
}

void* CreatePrimary(void* o, uint32_t rate, uint32_t bits, uint32_t channels) {
  DSBUFFERDESC d;
  std::memset(&d, 0, sizeof(d));
  d.dwSize = sizeof(d);
  d.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* b = nullptr;
  if (FAILED(Object(o)->CreateSoundBuffer(&d, &b, nullptr))) return nullptr;
  WAVEFORMATEX f = Format(rate, bits, channels);
  // Only the buffer's creation decides the result; the buffer is then given the format and set
  // playing looping.
  b->SetFormat(&f);
  b->Play(0, 0, DSBPLAY_LOOPING);
  return b;
}

void* CreateBuffer(void* o, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t bytes) {
  WAVEFORMATEX f = Format(rate, bits, channels);
  DSBUFFERDESC d;
  std::memset(&d, 0, sizeof(d));
  d.dwSize = sizeof(d);
  // GETCURRENTPOSITION2 asks for the accurate play cursor, GLOBALFOCUS keeps the buffer audible
  // while another window has focus, and the three control flags allow the frequency, pan and
  // volume that Apply sets.
  d.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME |
              DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
  d.dwBufferBytes = bytes;
  d.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  if (FAILED(Object(o)->CreateSoundBuffer(&d, &b, nullptr))) return nullptr;
  return b;
}

void ReleaseBuffer(void* b) {
  Buffer(b)->Release();
}

// A lost buffer maps to kVexaDsLost, so the caller can restore and retry; the out parameters are
// written only on success.
int Lock(void* b, uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2,
         uint32_t* n2) {
  void* a = nullptr;
  void* c = nullptr;
  DWORD na = 0, nc = 0;
  const HRESULT hr = Buffer(b)->Lock(offset, bytes, &a, &na, &c, &nc, 0);
  if (hr == DSERR_BUFFERLOST) return kVexaDsLost;
  if (FAILED(hr)) return kVexaDsFailed;
  *p1 = static_cast<uint8_t*>(a);
  *n1 = na;
  *p2 = static_cast<uint8_t*>(c);
  *n2 = nc;
  return kVexaDsOk;
}

void Unlock(void* b, uint8_t* p1, uint32_t n1, uint8_t* p2, uint32_t n2) {
  Buffer(b)->Unlock(p1, n1, p2, n2);
}

int Play(void* b) {
  const HRESULT hr = Buffer(b)->Play(0, 0, DSBPLAY_LOOPING);
  return hr == DSERR_BUFFERLOST ? kVexaDsLost : FAILED(hr) ? kVexaDsFailed : kVexaDsOk;
}

bool Stop(void* b) {
  return SUCCEEDED(Buffer(b)->Stop());
}

bool Playing(void* b) {
  DWORD status = 0;
  return SUCCEEDED(Buffer(b)->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

// The out parameters are written only when the position can be read.
bool Cursors(void* b, uint32_t* play, uint32_t* write) {
  DWORD p = 0, w = 0;
  if (FAILED(Buffer(b)->GetCurrentPosition(&p, &w))) return false;
  *play = p;
  *write = w;
  return true;
}

void SetPosition(void* b, uint32_t offset) {
  Buffer(b)->SetCurrentPosition(offset);
}
bool Restore(void* b) {
  return SUCCEEDED(Buffer(b)->Restore());
}
void SetVolume(void* b, int32_t v) {
  Buffer(b)->SetVolume(v);
}
void SetPan(void* b, int32_t p) {
  Buffer(b)->SetPan(p);
}
void SetFrequency(void* b, uint32_t rate) {
  Buffer(b)->SetFrequency(rate);
}
void SleepMs(uint32_t ms) {
  ::Sleep(ms);
}

// Aggregate initialisation fills the fields by position, so this order must follow the members of
// VexaDsCalls; SleepMs fills the Sleep slot.
const VexaDsCalls kSystem = {
    Load,          Create,  SetPriority, Emulated, ReleaseObject, CreatePrimary, CreateBuffer,
    ReleaseBuffer, Lock,    Unlock,      Play,     Stop,          Playing,       Cursors,
    SetPosition,   Restore, SetVolume,   SetPan,   SetFrequency,  SleepMs};

}  // namespace

const VexaDsCalls* VexaDirectSoundSystemCalls() {
  return &kSystem;
}
