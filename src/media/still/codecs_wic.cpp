// PNG, JPEG, GIF and TIFF through the Windows Imaging Component. Palettised
// and grey frames are read as indices with their palette, every other pixel
// format through WIC's converter as B, G, R, A.
#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/still/library_codecs.h"
#include "media/still/still_headers.h"
#include "media/still/tiff_blocks.h"
#include "platform/file.h"

namespace vexa::still {
namespace {

// COM for the length of one call; a thread that already runs another model
// keeps it.
struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

template <typename T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  ~Ref() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

std::wstring Wide(const char* name) {
  const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  std::wstring w(n > 0 ? size_t(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, name, -1, w.data(), n);
  return w;
}

bool Exists(const char* name) {
  FILE* f = name ? std::fopen(name, "rb") : nullptr;
  if (f) std::fclose(f);
  return f != nullptr;
}

bool MakeFactory(IWICImagingFactory** factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(factory)));
}

uint32_t IndexedBits(const WICPixelFormatGUID& f) {
  if (f == GUID_WICPixelFormat1bppIndexed || f == GUID_WICPixelFormatBlackWhite) return 1;
  if (f == GUID_WICPixelFormat2bppIndexed) return 2;
  if (f == GUID_WICPixelFormat4bppIndexed) return 4;
  if (f == GUID_WICPixelFormat8bppIndexed || f == GUID_WICPixelFormat8bppGray) return 8;
  return 0;
}

bool HasAlpha(const WICPixelFormatGUID& f) {
  return f == GUID_WICPixelFormat32bppBGRA || f == GUID_WICPixelFormat32bppRGBA ||
         f == GUID_WICPixelFormat32bppPBGRA || f == GUID_WICPixelFormat32bppPRGBA ||
         f == GUID_WICPixelFormat64bppRGBA || f == GUID_WICPixelFormat64bppBGRA ||
         f == GUID_WICPixelFormat64bppPRGBA || f == GUID_WICPixelFormat64bppPBGRA;
}

// A fresh source of a file's first frame, through the converter to `to`
// unless it is null; null when the file cannot be opened again.
struct SourceMaker {
  IWICImagingFactory* factory;
  const wchar_t* name;
  const GUID* to;

  IWICBitmapSource* Make() const {
    Ref<IWICBitmapDecoder> decoder;
    Ref<IWICBitmapFrameDecode> frame;
    IWICBitmapSource* out = nullptr;
    if (FAILED(factory->CreateDecoderFromFilename(name, nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)))
      return nullptr;
    if (to) {
      if (FAILED(WICConvertBitmapSource(*to, frame.p, &out))) return nullptr;
    } else if (FAILED(
                   frame->QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(&out)))) {
      return nullptr;
    }
    return out;
  }
};

// The source's pixels, from the top in bands of `band` rows (a strip's rows
// or a tile's length: one copy decodes each block once), each copied into a
// buffer of one band of stride-byte rows and handed to take(first row, rows,
// bytes). When a band's copy fails (a damaged or cut file) its rows are tried
// one at a time on a fresh source, since after a copy fails, wine's TIFF codec
// gives stale rows with success for the copies that follow on the same
// source; the first row that fails ends the copy. The rows before it are
// kept and the rest left to the caller: the damaged result, or bad data when
// not one row came.
template <typename Take>
int32_t CopyBands(IWICBitmapSource* source, const SourceMaker& again, UINT w, UINT h, UINT stride,
                  UINT band, Take take) {
  band = band == 0 || band > h ? h : band;
  std::vector<uint8_t> buffer(size_t(stride) * band);
  Ref<IWICBitmapSource> fresh;
  IWICBitmapSource* from = source;
  UINT y = 0;
  while (y < h) {
    const UINT n = band < h - y ? band : h - y;
    const WICRect rect = {0, INT(y), INT(w), INT(n)};
    if (SUCCEEDED(from->CopyPixels(&rect, stride, UINT(buffer.size()), buffer.data()))) {
      take(y, n, buffer.data());
      y += n;
      continue;
    }
    if (n == 1) break;
    if (fresh) fresh->Release();
    from = fresh.p = again.Make();
    if (!from) break;
    UINT k = 0;
    for (; k < n; ++k, ++y) {
      const WICRect row = {0, INT(y), INT(w), 1};
      if (FAILED(from->CopyPixels(&row, stride, stride, buffer.data()))) break;
      take(y, 1, buffer.data());
    }
    if (k < n) break;
  }
  if (y == h) return 0;
  return y ? QELImageDamaged : QELImageBadData;
}

// Pixel formats read as the decoder gives them and converted here, so that
// no converter changes their values: 16-bit samples are scaled to 8 bits
// (the platform's converter takes them as linear light and brightens them),
// CMYK is printed with the same rule as the native build, and premultiplied
// colours are turned unassociated with the native build's rounding.
struct DirectForm {
  const GUID* format;
  uint32_t bytes;      // per pixel
  uint32_t channels;   // 1 grey, 3 colour, 4 colour and alpha, 0 CMYK
  bool bgr;            // colour samples in the order B, G, R
  bool premultiplied;  // colour samples associated with the alpha
};
const DirectForm kDirectForms[] = {
    {&GUID_WICPixelFormat16bppGray, 2, 1, false, false},
    {&GUID_WICPixelFormat48bppRGB, 6, 3, false, false},
    {&GUID_WICPixelFormat48bppBGR, 6, 3, true, false},
    {&GUID_WICPixelFormat64bppRGBA, 8, 4, false, false},
    {&GUID_WICPixelFormat64bppBGRA, 8, 4, true, false},
    {&GUID_WICPixelFormat32bppCMYK, 4, 0, false, false},
    {&GUID_WICPixelFormat32bppPRGBA, 4, 4, false, true},
    {&GUID_WICPixelFormat32bppPBGRA, 4, 4, true, true},
    {&GUID_WICPixelFormat64bppPRGBA, 8, 4, false, true},
    {&GUID_WICPixelFormat64bppPBGRA, 8, 4, true, true},
};

const DirectForm* DirectFormOf(const WICPixelFormatGUID& f) {
  for (const DirectForm& d : kDirectForms)
    if (*d.format == f) return &d;
  return nullptr;
}

int32_t ReadDirect(IWICBitmapSource* frame, const SourceMaker& again, const DirectForm& d,
                   UINT band, Picture* p) {
  const UINT stride = p->width * d.bytes;
  const bool wide = d.channels && d.bytes / d.channels == 2;
  // Rows that did not come stay black (zeroed CMYK would print white).
  auto take = [&](UINT first, UINT rows, const uint8_t* bytes) {
    for (UINT y = first; y < first + rows; ++y) {
      const uint8_t* s = bytes + size_t(y - first) * stride;
      uint8_t* o = p->Row(y);
      if (d.channels == 0) {  // the decoder gives plain CMYK (0 is no ink)
        std::memcpy(o, s, size_t(p->width) * 4);
        CmykToBgr(o, p->width, false);
        continue;
      }
      for (uint32_t x = 0; x < p->width; ++x, s += d.bytes, o += 4) {
        auto sample = [&](uint32_t k) {
          if (!wide) return s[k];
          const uint32_t v = s[k * 2] | s[k * 2 + 1] << 8;
          return uint8_t((v * 255 + 32767) / 65535);
        };
        if (d.channels == 1) {
          o[0] = o[1] = o[2] = sample(0);
        } else {
          o[0] = sample(d.bgr ? 0 : 2), o[1] = sample(1), o[2] = sample(d.bgr ? 2 : 0);
        }
        o[3] = d.channels == 4 ? sample(3) : 0;
      }
      if (d.premultiplied) Unpremultiply(p->Row(y), p->width);
    }
  };
  return CopyBands(frame, again, p->width, p->height, stride, band, take);
}

// The system's TIFF codec sizes its strip and tile buffers from the file's
// directory: a file whose blocks are larger than their bytes can decode to is
// refused before the codec sees it. *band receives the rows of one block.
// *flips receives the turn of the file's orientation, which the codec leaves
// to its caller.
bool TiffBlocksFit(const char* name, UINT* band, bool* tiled, TiffFlips* flips) {
  TiffBlocks b;
  if (!ReadTiffBlocks(name, &b)) return false;
  *band = UINT(b.blockHeight < b.height ? b.blockHeight : b.height);
  *tiled = b.tiled;
  *flips = TiffOrientationFlips(b.orientation);
  return !SidesFit(b.width, b.height) ||  // refused as too large below
         (TiffBlockFits(b) && TiffPictureFits(b));
}

int32_t Read(const GUID& container, const char* name, Picture* p, bool headerOnly) {
  if (!Exists(name)) return QELImageNoFile;
  // Rows copied at a time: a TIFF block's, else one (a band that fails is
  // not tried again row by row for the other codecs).
  UINT band = 1;
  bool tiled = false;
  TiffFlips flips;
  if (container == GUID_ContainerFormatTiff && !TiffBlocksFit(name, &band, &tiled, &flips))
    return QELImageBadData;
  // The codec sizes its buffers from the headers: ours read them first.
  if (container != GUID_ContainerFormatTiff) {
    StillBytes header(name);
    const int32_t e = container == GUID_ContainerFormatJpeg  ? CheckJpeg(header)
                      : container == GUID_ContainerFormatPng ? CheckPng(header)
                                                             : CheckGif(header);
    if (e) return e;
  }
  ComScope com;
  Ref<IWICImagingFactory> factory;
  if (!MakeFactory(&factory)) return QELImageUnsupported;
  Ref<IWICBitmapDecoder> decoder;
  const std::wstring wide = Wide(name);
  if (FAILED(factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, &decoder)))
    return QELImageBadData;
  GUID kind;
  if (FAILED(decoder->GetContainerFormat(&kind)) || kind != container) return QELImageBadData;
  UINT frames = 0, w = 0, h = 0;
  Ref<IWICBitmapFrameDecode> frame;
  WICPixelFormatGUID format;
  if (FAILED(decoder->GetFrameCount(&frames)) || frames == 0 ||
      FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&w, &h)) ||
      FAILED(frame->GetPixelFormat(&format)))
    return QELImageBadData;
  if (!SidesFit(w, h)) return QELImageTooLarge;
  const uint32_t bits = IndexedBits(format);
  p->width = w, p->height = h;
  p->imageCount = frames;
  p->indexed = bits != 0;
  p->hasAlpha = !p->indexed && HasAlpha(format);
  p->depth = bits ? bits : p->hasAlpha ? 32 : 24;
  if (format == GUID_WICPixelFormat8bppGray || format == GUID_WICPixelFormatBlackWhite) {
    p->colours = 1u << bits;
    for (uint32_t i = 0; i < p->colours; ++i)
      std::memset(p->palette + i * 4, int(i * 255 / (p->colours - 1)), 3),
          p->palette[i * 4 + 3] = 0;
  } else if (bits) {
    Ref<IWICPalette> palette;
    WICColor colours[256];
    UINT n = 0;
    if (FAILED(factory->CreatePalette(&palette)) ||
        (FAILED(frame->CopyPalette(palette.p)) && FAILED(decoder->CopyPalette(palette.p))) ||
        FAILED(palette->GetColors(256, colours, &n)))
      return QELImageBadData;
    p->colours = n;
    for (UINT i = 0; i < n; ++i)
      p->palette[i * 4] = uint8_t(colours[i]), p->palette[i * 4 + 1] = uint8_t(colours[i] >> 8),
                     p->palette[i * 4 + 2] = uint8_t(colours[i] >> 16), p->palette[i * 4 + 3] = 0;
  }
  if (headerOnly) return 0;
  if (int32_t e = p->Allocate(w, h, p->indexed)) return e;
  SourceMaker again{factory.p, wide.c_str(), nullptr};
  // A band of strips stays within 16 MiB beside the picture (the codec keeps
  // the strip it decoded, so shorter copies decode it once); a band of tiles
  // keeps the tiles' length, so that each tile decodes once.
  auto bandOf = [&](uint64_t stride) {
    const uint64_t most = (uint64_t(16) << 20) / stride;
    return tiled || band <= most ? band : most ? UINT(most) : 1;
  };
  int32_t status = 0;
  if (bits) {
    const UINT stride = (w * bits + 31) / 32 * 4;
    status = CopyBands(frame.p, again, w, h, stride, bandOf(stride),
                       [&](UINT first, UINT rows, const uint8_t* bytes) {
                         for (uint32_t y = first; y < first + rows; ++y) {
                           const uint8_t* s = bytes + size_t(y - first) * stride;
                           uint8_t* o = p->Row(y);
                           for (uint32_t x = 0; x < w; ++x) {
                             const uint32_t bit = x * bits;
                             o[x] =
                                 uint8_t((s[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
                           }
                         }
                       });
  } else if (const DirectForm* d = DirectFormOf(format)) {
    status = ReadDirect(frame.p, again, *d, bandOf(uint64_t(w) * d->bytes), p);
  } else {
    Ref<IWICBitmapSource> converted;
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, &converted)))
      return QELImageUnsupported;
    again.to = &GUID_WICPixelFormat32bppBGRA;
    status = CopyBands(converted.p, again, w, h, w * 4, bandOf(uint64_t(w) * 4),
                       [&](UINT first, UINT rows, const uint8_t* bytes) {
                         std::memcpy(p->Row(first), bytes, size_t(w) * 4 * rows);
                       });
  }
  if (status == QELImageBadData) return status;
  if (!p->hasAlpha && !p->indexed)
    for (size_t i = 3; i < p->pixels.size(); i += 4) p->pixels[i] = 0;
  FlipPicture(p, flips.across, flips.down);
  return status;
}

// One encoder option of the frame's property bag.
bool SetOption(IPropertyBag2* bag, const wchar_t* name, VARTYPE type, float real, BYTE byte) {
  PROPBAG2 option{};
  option.pstrName = const_cast<wchar_t*>(name);
  VARIANT value;
  VariantInit(&value);
  value.vt = type;
  if (type == VT_R4)
    value.fltVal = real;
  else
    value.bVal = byte;
  return SUCCEEDED(bag->Write(1, &option, &value));
}

// The encoder's output stream: the file itself, written through our own file
// calls so that every failed write is seen (a file stream of the system may
// report none; wine's does not). Bytes are gathered in a buffer and written
// in large pieces; a read or seek writes them out first.
class FileStream final : public IStream {
 public:
  explicit FileStream(plat::File* file) : file_(file) {}
  bool Failed() const { return failed_; }
  // Writes what is gathered; false when any write failed.
  bool Finish() {
    Drain();
    return !failed_;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (id == IID_IUnknown || id == IID_IStream || id == IID_ISequentialStream) {
      *out = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The stream lives on its caller's stack, longer than every reference.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

  HRESULT STDMETHODCALLTYPE Read(void* to, ULONG n, ULONG* got) override {
    if (got) *got = 0;
    if (!Drain()) return STG_E_READFAULT;
    uint32_t read = 0;
    if (!plat::FileRead(file_, to, n, &read)) return STG_E_READFAULT;
    position_ += read;
    if (got) *got = read;
    return read == n ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* from, ULONG n, ULONG* put) override {
    if (put) *put = 0;
    if (failed_) return STG_E_WRITEFAULT;
    const auto* bytes = static_cast<const uint8_t*>(from);
    if (n >= kBuffer) {
      if (!Drain() || !WriteOut(bytes, n)) return STG_E_WRITEFAULT;
    } else {
      if (used_ + n > kBuffer && !Drain()) return STG_E_WRITEFAULT;
      std::memcpy(buffer_.data() + used_, bytes, n);
      used_ += n;
    }
    position_ += n;
    if (position_ > size_) size_ = position_;
    if (put) *put = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* at) override {
    if (!Drain()) return STG_E_WRITEFAULT;
    int64_t to = move.QuadPart;
    if (origin == STREAM_SEEK_CUR)
      to += int64_t(position_);
    else if (origin == STREAM_SEEK_END)
      to += int64_t(size_);
    else if (origin != STREAM_SEEK_SET)
      return STG_E_INVALIDFUNCTION;
    if (to < 0 || !plat::FileSeek(file_, to)) return STG_E_SEEKERROR;
    position_ = uint64_t(to);
    if (at) at->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                   ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return Drain() ? S_OK : STG_E_WRITEFAULT; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  static constexpr uint32_t kBuffer = 1 << 20;
  bool WriteOut(const uint8_t* bytes, uint32_t n) {
    uint32_t written = 0;
    if (!plat::FileWrite(file_, bytes, n, &written) || written != n) failed_ = true;
    return !failed_;
  }
  bool Drain() {
    if (used_ == 0 || failed_) return !failed_;
    const uint32_t n = used_;
    used_ = 0;
    return WriteOut(buffer_.data(), n);
  }

  plat::File* file_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBuffer);
  uint32_t used_ = 0;
  uint64_t position_ = 0, size_ = 0;
  bool failed_ = false;
  ULONG refs_ = 1;
};

// The file a writer was handed, opened for the encoder: it exists (the saver
// made it new), so nothing is created or emptied here.
struct OpenedOutput {
  plat::File* file;
  explicit OpenedOutput(const char* name)
      : file(plat::FileOpen(name, plat::kFileRead | plat::kFileWrite, plat::FileShare::kRead,
                            plat::FileMode::kOpenExisting)) {}
  ~OpenedOutput() {
    if (file) plat::FileClose(file);
  }
  OpenedOutput(const OpenedOutput&) = delete;
  OpenedOutput& operator=(const OpenedOutput&) = delete;
};

int32_t Write(const GUID& container, const char* name, const Picture& p, int quality,
              int tiffCompression) {
  if (!name) return QELImageWriteError;
  ComScope com;
  Ref<IWICImagingFactory> factory;
  if (!MakeFactory(&factory)) return QELImageUnsupported;
  // The encoder streams into the file through our own stream, which sees
  // every failed write.
  OpenedOutput output(name);
  if (!output.file) return QELImageWriteError;
  FileStream file(output.file);
  Ref<IWICStream> stream;
  Ref<IWICBitmapEncoder> encoder;
  Ref<IWICBitmapFrameEncode> frame;
  Ref<IPropertyBag2> bag;
  if (FAILED(factory->CreateStream(&stream)) || FAILED(stream->InitializeFromIStream(&file)) ||
      FAILED(factory->CreateEncoder(container, nullptr, &encoder)) ||
      FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(&frame, &bag)))
    return QELImageWriteError;
  if (quality > 0) SetOption(bag.p, L"ImageQuality", VT_R4, float(quality) / 100.0f, 0);
  if (tiffCompression >= 0)
    SetOption(bag.p, L"TiffCompressionMethod", VT_UI1, 0, BYTE(tiffCompression));
  if (FAILED(frame->Initialize(bag.p)) || FAILED(frame->SetSize(p.width, p.height)))
    return QELImageWriteError;
  // Our pixels as a bitmap; the frame takes it in whatever format it writes.
  const WICPixelFormatGUID ours = p.indexed    ? GUID_WICPixelFormat8bppIndexed
                                  : p.hasAlpha ? GUID_WICPixelFormat32bppBGRA
                                               : GUID_WICPixelFormat32bppBGR;
  WICPixelFormatGUID format = ours;
  if (FAILED(frame->SetPixelFormat(&format))) return QELImageWriteError;
  Ref<IWICBitmap> bitmap;
  const UINT stride = p.width * p.PixelBytes();
  if (FAILED(factory->CreateBitmapFromMemory(p.width, p.height, ours, stride, UINT(p.pixels.size()),
                                             const_cast<BYTE*>(p.pixels.data()), &bitmap)))
    return QELImageWriteError;
  if (p.indexed) {
    Ref<IWICPalette> palette;
    WICColor colours[256];
    for (int i = 0; i < 256; ++i)
      colours[i] = 0xFF000000u | uint32_t(p.palette[i * 4 + 2]) << 16 |
                   uint32_t(p.palette[i * 4 + 1]) << 8 | p.palette[i * 4];
    if (FAILED(factory->CreatePalette(&palette)) ||
        FAILED(palette->InitializeCustom(colours, 256)) || FAILED(bitmap->SetPalette(palette.p)))
      return QELImageWriteError;
    frame->SetPalette(palette.p);
  }
  Ref<IWICBitmapSource> source;
  if (format == ours) {
    bitmap->QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(&source));
  } else if (FAILED(WICConvertBitmapSource(format, bitmap.p, &source))) {
    return QELImageUnsupported;
  }
  if (!source || FAILED(frame->WriteSource(source.p, nullptr)) || FAILED(frame->Commit()) ||
      FAILED(encoder->Commit()))
    return QELImageWriteError;
  if (!file.Finish()) return QELImageWriteError;
  // An uncompressed TIFF holds every pixel: an encoder that gave up on a
  // large picture without saying so leaves its header alone.
  const uint64_t pixels = uint64_t(p.width) * p.height;
  const uint64_t pixelBytes = p.indexed ? pixels / 8 : pixels * 3;
  if (container == GUID_ContainerFormatTiff && tiffCompression == 1 &&
      uint64_t(plat::FileSize(output.file)) < pixelBytes)
    return QELImageWriteError;
  return plat::FileFlush(output.file) ? 0 : QELImageWriteError;
}

}  // namespace

int32_t PngRead(const char* name, Picture* p, bool headerOnly) {
  return Read(GUID_ContainerFormatPng, name, p, headerOnly);
}
int32_t PngWrite(const char* name, const Picture& p) {
  return Write(GUID_ContainerFormatPng, name, p, 0, -1);
}
int32_t JpegRead(const char* name, Picture* p, bool headerOnly) {
  return Read(GUID_ContainerFormatJpeg, name, p, headerOnly);
}
int32_t JpegWrite(const char* name, const Picture& p, int32_t quality) {
  return Write(GUID_ContainerFormatJpeg, name, p,
               quality < 1     ? 1
               : quality > 100 ? 100
                               : quality,
               -1);
}
int32_t GifRead(const char* name, Picture* p, bool headerOnly) {
  return Read(GUID_ContainerFormatGif, name, p, headerOnly);
}
int32_t GifWrite(const char* name, const Picture& p) {
  if (!p.indexed) return QELImageUnsupported;
  return Write(GUID_ContainerFormatGif, name, p, 0, -1);
}
int32_t TiffRead(const char* name, Picture* p, bool headerOnly) {
  return Read(GUID_ContainerFormatTiff, name, p, headerOnly);
}
int32_t TiffWrite(const char* name, const Picture& p, bool lzw) {
  return Write(GUID_ContainerFormatTiff, name, p, 0,
               lzw ? WICTiffCompressionLZW : WICTiffCompressionNone);
}

}  // namespace vexa::still
