// PNG, JPEG, GIF and TIFF through the Windows Imaging Component. Palettised
// and grey frames are read as indices with their palette, every other pixel
// format through WIC's converter as B, G, R, A.
#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "media/still/library_codecs.h"
#include "media/still/tiff_blocks.h"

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

// The source's pixels into rows of stride bytes, copied one row at a time
// from the top; when one fails (a damaged or cut file) the rows before it are
// kept and the rest left black: the damaged result, or bad data when not one
// row came. No whole copy is tried first: after one fails, wine's TIFF codec
// gives stale rows with success for the row copies that follow on the same
// source. *rows receives the rows copied.
int32_t CopyRows(IWICBitmapSource* source, UINT w, UINT h, UINT stride, uint8_t* to,
                 UINT* rows = nullptr) {
  UINT y = 0;
  for (; y < h; ++y) {
    const WICRect row = {0, INT(y), INT(w), 1};
    if (FAILED(source->CopyPixels(&row, stride, stride, to + size_t(y) * stride))) break;
  }
  if (rows) *rows = y;
  if (y == h) return 0;
  std::memset(to + size_t(y) * stride, 0, size_t(stride) * (h - y));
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

int32_t ReadDirect(IWICBitmapSource* frame, const DirectForm& d, Picture* p) {
  const UINT stride = p->width * d.bytes;
  std::vector<uint8_t> raw(size_t(stride) * p->height);
  UINT rows = 0;
  const int32_t status = CopyRows(frame, p->width, p->height, stride, raw.data(), &rows);
  if (status == QELImageBadData) return status;
  const bool wide = d.channels && d.bytes / d.channels == 2;
  // Rows that did not come stay black (zeroed CMYK would print white).
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* s = &raw[size_t(y) * stride];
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
  return status;
}

// The system's TIFF codec sizes its strip and tile buffers from the file's
// directory: a file whose blocks are far larger than its picture is refused
// before the codec sees it.
bool TiffBlocksFit(const char* name) {
  TiffBlocks b;
  if (!ReadTiffBlocks(name, &b)) return false;
  return !SidesFit(b.width, b.height) ||  // refused as too large below
         TiffBlockFits(b.blockBytes, b.width, b.height, b.bitsPerPixel, b.tiled);
}

int32_t Read(const GUID& container, const char* name, Picture* p, bool headerOnly) {
  if (!Exists(name)) return QELImageNoFile;
  if (container == GUID_ContainerFormatTiff && !TiffBlocksFit(name)) return QELImageBadData;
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
  int32_t status = 0;
  if (bits) {
    const UINT stride = (w * bits + 31) / 32 * 4;
    std::vector<uint8_t> packed(size_t(stride) * h);
    status = CopyRows(frame.p, w, h, stride, packed.data());
    if (status == QELImageBadData) return status;
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* s = &packed[size_t(y) * stride];
      uint8_t* o = p->Row(y);
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t bit = x * bits;
        o[x] = uint8_t((s[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
      }
    }
    return status;
  }
  if (const DirectForm* d = DirectFormOf(format)) {
    status = ReadDirect(frame.p, *d, p);
  } else {
    Ref<IWICBitmapSource> converted;
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, &converted)))
      return QELImageUnsupported;
    status = CopyRows(converted.p, w, h, w * 4, p->pixels.data());
  }
  if (status == QELImageBadData) return status;
  if (!p->hasAlpha)
    for (size_t i = 3; i < p->pixels.size(); i += 4) p->pixels[i] = 0;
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

int32_t Write(const GUID& container, const char* name, const Picture& p, int quality,
              int tiffCompression) {
  if (!name) return QELImageWriteError;
  ComScope com;
  Ref<IWICImagingFactory> factory;
  if (!MakeFactory(&factory)) return QELImageUnsupported;
  Ref<IWICStream> stream;
  Ref<IWICBitmapEncoder> encoder;
  Ref<IWICBitmapFrameEncode> frame;
  Ref<IPropertyBag2> bag;
  const std::wstring wide = Wide(name);
  if (FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromFilename(wide.c_str(), GENERIC_WRITE)) ||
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
  return 0;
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
