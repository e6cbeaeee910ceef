// The system back-end: a thin binding over the platform's AVIFile (avifil32).
// A file to read is read by our own RIFF reader first: one that is cut
// short, damaged, indexed wrongly or not at all where its header says it is,
// continued in further RIFFs, or whose video header does not match its
// frames (on which the platform's reader ends the process, repeats frames or
// drops the file) is read by the RIFF back-end, as the native build reads it,
// from that one reading. While the platform holds a file open for reading
// (no one may write it then), its other opens go to the platform unasked.
#include <windows.h>
#include <vfw.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "media/avi/avi_backend.h"
#include "media/avi/riff.h"

namespace vexa::avi {
namespace {

static_assert(sizeof(AVISTREAMINFOA) == sizeof(AviStreamInfo));
static_assert(sizeof(BITMAPINFOHEADER) == sizeof(AviBitmapHeader));

const AviBackend* SystemBackend();

// The files the platform holds open for reading, by name, with their
// number of opens.
struct Held {
  std::mutex lock;
  std::vector<std::pair<std::string, uint32_t>> names;
};
Held& HeldFiles() {
  static Held held;
  return held;
}
bool IsHeld(const char* name) {
  Held& h = HeldFiles();
  std::lock_guard<std::mutex> hold(h.lock);
  for (const auto& n : h.names)
    if (n.first == name) return true;
  return false;
}
// Records one more open of name; false when it could not be recorded.
bool Hold(const char* name) {
  Held& h = HeldFiles();
  std::lock_guard<std::mutex> hold(h.lock);
  for (auto& n : h.names)
    if (n.first == name) return ++n.second, true;
  try {
    h.names.emplace_back(name, 1);
  } catch (...) {
    return false;
  }
  return true;
}
void Unhold(const char* name) {
  Held& h = HeldFiles();
  std::lock_guard<std::mutex> hold(h.lock);
  for (size_t i = 0; i < h.names.size(); ++i)
    if (h.names[i].first == name && --h.names[i].second == 0)
      h.names.erase(h.names.begin() + static_cast<ptrdiff_t>(i));
}

// What an open for reading is to do: take the RIFF reader's file (our
// reader reads it), refuse (neither may), or go to the platform.
enum class Route { kOurs, kNone, kPlatform };
Route Choose(const char* name, riff::RiffFile** ours) {
  *ours = nullptr;
  if (IsHeld(name)) return Route::kPlatform;
  bool platformMay = true;
  *ours = riff::OpenForPlatformChoice(name, &platformMay);
  if (*ours) return Route::kOurs;
  return platformMay ? Route::kPlatform : Route::kNone;
}

struct SysFile : AviFile {
  PAVIFILE p;
  bool held = false;  // opened for reading: its name is in HeldFiles
  std::string name;
};
struct SysStream : AviStream {
  PAVISTREAM p;
  bool held = false;
  std::string name;
  // Sound written so far: a write there is passed on as an append (-1), which
  // every AVIFile takes; some count the sound length in writes, not samples,
  // and refuse an explicit position past the first write.
  bool sound = false;
  int32_t nextSample = 0;
};
struct SysGetFrame : AviGetFrame {
  PGETFRAME p;
  std::vector<uint8_t> dib;  // a frame whose palette needed its full length
};

PAVIFILE F(AviFile* f) {
  return static_cast<SysFile*>(f)->p;
}
PAVISTREAM S(AviStream* s) {
  return static_cast<SysStream*>(s)->p;
}

AviStream* Wrap(PAVISTREAM p) {
  auto* s = new (std::nothrow) SysStream;
  if (!s) {
    AVIStreamRelease(p);
    return nullptr;
  }
  s->backend = SystemBackend();
  s->p = p;
  return s;
}

void Init() {
  static std::once_flag once;
  std::call_once(once, [] { AVIFileInit(); });
}

AviFile* FileOpen(const char* name, AviOpenMode mode) {
  if (mode == kAviOpenRead) {
    riff::RiffFile* ours = nullptr;
    switch (Choose(name, &ours)) {
      case Route::kOurs:
        return ours;
      case Route::kNone:
        return nullptr;
      case Route::kPlatform:
        break;
    }
  }
  Init();
  PAVIFILE p = nullptr;
  const UINT how =
      mode == kAviOpenCreateWrite ? OF_CREATE | OF_WRITE : OF_READ | OF_SHARE_DENY_WRITE;
  if (AVIFileOpenA(&p, name, how, nullptr) != 0 || !p) return nullptr;
  auto* f = new (std::nothrow) SysFile;
  if (f && mode == kAviOpenRead) {
    try {
      f->name = name;
      f->held = Hold(name);
    } catch (...) {
      f->held = false;
    }
  }
  if (!f) {
    AVIFileRelease(p);
    return nullptr;
  }
  f->backend = SystemBackend();
  f->p = p;
  return f;
}

bool FileInfo(AviFile* file, AviFileInfo* info) {
  AVIFILEINFOA i{};
  if (AVIFileInfoA(F(file), &i, sizeof i) != 0) return false;
  std::memset(info, 0, sizeof *info);
  info->maxBytesPerSec = i.dwMaxBytesPerSec;
  info->flags = i.dwFlags;
  info->capabilities = i.dwCaps;
  info->streams = i.dwStreams;
  info->suggestedBufferSize = i.dwSuggestedBufferSize;
  info->width = i.dwWidth;
  info->height = i.dwHeight;
  info->scale = i.dwScale;
  info->rate = i.dwRate;
  info->length = i.dwLength;
  info->editCount = i.dwEditCount;
  std::memcpy(info->fileType, i.szFileType, sizeof info->fileType);
  info->fileType[sizeof info->fileType - 1] = 0;
  return true;
}

AviStream* FileCreateStream(AviFile* file, const AviStreamInfo* info) {
  AVISTREAMINFOA i;
  std::memcpy(&i, info, sizeof i);
  PAVISTREAM p = nullptr;
  if (AVIFileCreateStreamA(F(file), &p, &i) != 0 || !p) return nullptr;
  AviStream* s = Wrap(p);
  if (s && info->type == kStreamTypeAudio) {
    static_cast<SysStream*>(s)->sound = true;
    static_cast<SysStream*>(s)->nextSample = static_cast<int32_t>(info->start);
  }
  return s;
}

bool FileRelease(AviFile* file) {
  auto* f = static_cast<SysFile*>(file);
  AVIFileRelease(f->p);
  if (f->held) Unhold(f->name.c_str());
  delete f;
  return true;  // the system reports nothing of its last writes here
}

bool StreamInfo(AviStream* stream, AviStreamInfo* info) {
  AVISTREAMINFOA i{};
  if (AVIStreamInfoA(S(stream), &i, sizeof i) != 0) return false;
  std::memcpy(info, &i, sizeof i);
  return true;
}

AviStream* StreamOpenFromFile(const char* name, uint32_t type, uint32_t number) {
  riff::RiffFile* ours = nullptr;
  switch (Choose(name, &ours)) {
    case Route::kOurs:
      return riff::StreamOf(ours, type, number);
    case Route::kNone:
      return nullptr;
    case Route::kPlatform:
      break;
  }
  Init();
  PAVISTREAM p = nullptr;
  if (AVIStreamOpenFromFileA(&p, name, type, static_cast<LONG>(number),
                             OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0 ||
      !p)
    return nullptr;
  AviStream* s = Wrap(p);
  AviStreamInfo info;
  if (s && !(StreamInfo(s, &info) && AviStreamInfoUsable(info))) {
    AVIStreamRelease(p);
    delete static_cast<SysStream*>(s);
    return nullptr;
  }
  if (s) {
    auto* sys = static_cast<SysStream*>(s);
    try {
      sys->name = name;
      sys->held = Hold(name);
    } catch (...) {
      sys->held = false;
    }
  }
  return s;
}

// The platform answers a buffer smaller than the stored format with
// AVIERR_BUFFERTOOSMALL, and most writers store 18 bytes of sound format where
// a reader asks for 16: the size is asked first, and a smaller buffer gets the
// part that fits, as the layer promises.
bool StreamReadFormat(AviStream* stream, int32_t position, void* format, int32_t* size) {
  LONG need = 0;
  if (AVIStreamReadFormat(S(stream), position, nullptr, &need) != 0 || need < 0) return false;
  if (!format) {
    *size = need;
    return true;
  }
  if (*size >= need) {
    LONG n = *size;
    if (AVIStreamReadFormat(S(stream), position, format, &n) != 0) return false;
    *size = n;
    return true;
  }
  std::unique_ptr<uint8_t[]> whole(new (std::nothrow) uint8_t[size_t(need)]);
  LONG n = need;
  if (!whole || AVIStreamReadFormat(S(stream), position, whole.get(), &n) != 0) return false;
  const LONG copied = std::max<LONG>(0, std::min<LONG>(*size, n));
  std::memcpy(format, whole.get(), size_t(copied));
  *size = copied;
  return true;
}

bool StreamRead(AviStream* stream, int32_t start, int32_t samples, void* buffer, int32_t bufferSize,
                int32_t* bytes, int32_t* samplesRead) {
  LONG b = 0, s = 0;
  if (AVIStreamRead(S(stream), start, samples, buffer, buffer ? bufferSize : 0, &b, &s) != 0)
    return false;
  *bytes = b;
  *samplesRead = s;
  return true;
}

// Broken files are read by our own reader (see the opens).
bool StreamBroken(AviStream*, AviStreamBreak*) {
  return false;
}

AviGetFrame* GetFrameOpen(AviStream* stream) {
  PGETFRAME p = AVIStreamGetFrameOpen(S(stream), nullptr);
  if (!p) return nullptr;
  auto* g = new (std::nothrow) SysGetFrame;
  if (!g) {
    AVIStreamGetFrameClose(p);
    return nullptr;
  }
  g->backend = SystemBackend();
  g->p = p;
  return g;
}

// Frames of 8 bits and less come with a palette of 2^bits entries and the
// colours-used count set to it, as the layer promises.
const void* GetFrame(AviGetFrame* getFrame, int32_t position) {
  auto* g = static_cast<SysGetFrame*>(getFrame);
  const auto* h = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(g->p, position));
  if (!h || h->biBitCount > 8 || h->biSize < sizeof *h) return h;
  const uint32_t full = 1u << h->biBitCount;
  const uint32_t used = h->biClrUsed ? h->biClrUsed : full;
  if (h->biClrUsed == full) return h;
  const uint32_t rows = static_cast<uint32_t>(h->biHeight < 0 ? -h->biHeight : h->biHeight);
  const uint64_t image = (static_cast<uint64_t>(h->biWidth) * h->biBitCount + 31) / 32 * 4 * rows;
  const uint32_t kept = used < full ? used : full;
  g->dib.assign(sizeof *h + full * 4 + image, 0);
  BITMAPINFOHEADER out = *h;
  out.biSize = sizeof out;
  out.biClrUsed = full;
  std::memcpy(g->dib.data(), &out, sizeof out);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(h) + h->biSize;
  std::memcpy(g->dib.data() + sizeof out, in, kept * 4);
  std::memcpy(g->dib.data() + sizeof out + full * 4, in + used * 4, image);
  return g->dib.data();
}

void GetFrameClose(AviGetFrame* getFrame) {
  auto* g = static_cast<SysGetFrame*>(getFrame);
  AVIStreamGetFrameClose(g->p);
  delete g;
}

bool StreamSetFormat(AviStream* stream, int32_t position, const void* format, int32_t size) {
  return AVIStreamSetFormat(S(stream), position, const_cast<void*>(format), size) == 0;
}

bool StreamWrite(AviStream* stream, int32_t start, int32_t samples, const void* buffer,
                 int32_t bytes, uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten) {
  auto* sys = static_cast<SysStream*>(stream);
  const bool append = sys->sound && start == sys->nextSample;
  LONG s = 0, b = 0;
  if (AVIStreamWrite(sys->p, append ? -1 : start, samples, const_cast<void*>(buffer), bytes, flags,
                     &s, &b) != 0)
    return false;
  if (sys->sound) sys->nextSample = start + s;
  *samplesWritten = s;
  *bytesWritten = b;
  return true;
}

AviStream* MakeCompressedStream(AviStream* plain, const AviCompressOptions* options) {
  AVICOMPRESSOPTIONS o{};
  o.fccType = options->type;
  o.fccHandler = options->handler;
  o.dwKeyFrameEvery = options->keyFrameEvery;
  o.dwQuality = options->quality;
  o.dwBytesPerSecond = options->bytesPerSecond;
  o.dwFlags = options->flags;
  o.lpFormat = options->format;
  o.cbFormat = options->formatSize;
  o.lpParms = options->parameters;
  o.cbParms = options->parametersSize;
  o.dwInterleaveEvery = options->interleaveEvery;
  PAVISTREAM p = nullptr;
  if (AVIMakeCompressedStream(&p, S(plain), &o, nullptr) != 0 || !p) return nullptr;
  return Wrap(p);
}

bool StreamRelease(AviStream* stream) {
  auto* sys = static_cast<SysStream*>(stream);
  AVIStreamRelease(sys->p);
  if (sys->held) Unhold(sys->name.c_str());
  delete sys;
  return true;
}

constexpr AviBackend kSystemBackend = {
    "AVIFile",
    Init,
    FileOpen,
    FileInfo,
    FileCreateStream,
    FileRelease,
    StreamOpenFromFile,
    StreamInfo,
    StreamReadFormat,
    StreamRead,
    StreamBroken,
    GetFrameOpen,
    GetFrame,
    GetFrameClose,
    StreamSetFormat,
    StreamWrite,
    MakeCompressedStream,
    StreamRelease,
};

const AviBackend* SystemBackend() {
  return &kSystemBackend;
}

}  // namespace

const AviBackend* AviSystemBackend() {
  return SystemBackend();
}

bool AviSystemSaveOptions(void* parent, uint32_t flags, AviStream* stream,
                          AviCompressOptions* options) {
  if (!stream || stream->backend != SystemBackend() || !options) return false;
  AVICOMPRESSOPTIONS o{};
  o.dwQuality = options->quality;
  LPAVICOMPRESSOPTIONS list[1] = {&o};
  PAVISTREAM streams[1] = {S(stream)};
  const bool accepted = AVISaveOptions(static_cast<HWND>(parent), flags, 1, streams, list) != FALSE;
  if (accepted) {
    options->type = o.fccType;
    options->handler = o.fccHandler;
    options->keyFrameEvery = o.dwKeyFrameEvery;
    options->quality = o.dwQuality;
    options->bytesPerSecond = o.dwBytesPerSecond;
    options->flags = o.dwFlags;
    // The format and parameters stay the platform's until
    // AviSystemSaveOptionsFree.
    options->format = o.lpFormat;
    options->formatSize = o.cbFormat;
    options->parameters = o.lpParms;
    options->parametersSize = o.cbParms;
    options->interleaveEvery = o.dwInterleaveEvery;
  }
  return accepted;
}

void AviSystemSaveOptionsFree(AviCompressOptions* options) {
  if (!options) return;
  AVICOMPRESSOPTIONS o{};
  o.lpFormat = options->format;
  o.cbFormat = options->formatSize;
  o.lpParms = options->parameters;
  o.cbParms = options->parametersSize;
  LPAVICOMPRESSOPTIONS list[1] = {&o};
  AVISaveOptionsFree(1, list);
  options->format = options->parameters = nullptr;
  options->formatSize = options->parametersSize = 0;
}

}  // namespace vexa::avi
