// Saving an 8192 x 8192 24-bit picture as PNG through savepng, beside (on
// Windows) the same picture written by the imaging component straight into a
// file stream of the system, as the savers wrote before they checked every
// write (the anchor). One save each, with its own clock, so that the program
// runs under wine as well as natively.
//   bench_still_save [folder] [side]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qelutil.h"

#ifdef _WIN32
#include <windows.h>
#include <wincodec.h>
#endif

namespace {

// Smooth ramps with a little noise, as a photograph compresses.
void Fill(QELImage* image) {
  std::mt19937 random(1);
  for (uint32_t y = 0; y < image->height; ++y) {
    uint8_t* row = image->pixels + size_t(y) * image->pitch;
    for (uint32_t x = 0; x < image->width; ++x) {
      const uint32_t n = random() & 7;
      row[3 * x] = uint8_t(x / 32 + n);
      row[3 * x + 1] = uint8_t(y / 32 + n);
      row[3 * x + 2] = uint8_t((x + y) / 64 + n);
    }
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long FileBytes(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

#ifdef _WIN32
// The anchor: the imaging component's PNG encoder over a file stream of the
// system, with the picture handed over as 24-bit B, G, R rows.
bool SystemStreamSave(const std::string& name, const QELImage& image) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return false;
  bool ok = false;
  IWICImagingFactory* factory = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  IPropertyBag2* bag = nullptr;
  std::wstring wide(name.begin(), name.end());
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromFilename(wide.c_str(), GENERIC_WRITE)) &&
      SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
      SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame, &bag)) && SUCCEEDED(frame->Initialize(bag)) &&
      SUCCEEDED(frame->SetSize(image.width, image.height))) {
    // As the saver hands its picture over: 32-bit B, G, R rows as a bitmap,
    // converted to the format the encoder asks for.
    const UINT stride = image.width * 4;
    std::vector<uint8_t> bgrx(size_t(stride) * image.height);
    for (uint32_t y = 0; y < image.height; ++y)
      for (uint32_t x = 0; x < image.width; ++x)
        std::memcpy(&bgrx[size_t(y) * stride + 4 * x],
                    image.pixels + size_t(y) * image.pitch + 3 * x, 3);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    IWICBitmap* bitmap = nullptr;
    IWICBitmapSource* source = nullptr;
    if (SUCCEEDED(frame->SetPixelFormat(&format)) &&
        SUCCEEDED(factory->CreateBitmapFromMemory(image.width, image.height,
                                                  GUID_WICPixelFormat32bppBGR, stride,
                                                  UINT(bgrx.size()), bgrx.data(), &bitmap)) &&
        SUCCEEDED(
            format == GUID_WICPixelFormat32bppBGR
                ? bitmap->QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(&source))
                : WICConvertBitmapSource(format, bitmap, &source)))
      ok = SUCCEEDED(frame->WriteSource(source, nullptr)) && SUCCEEDED(frame->Commit()) &&
           SUCCEEDED(encoder->Commit());
    if (source) source->Release();
    if (bitmap) bitmap->Release();
  }
  if (bag) bag->Release();
  if (frame) frame->Release();
  if (encoder) encoder->Release();
  if (stream) stream->Release();
  if (factory) factory->Release();
  CoUninitialize();
  return ok;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const uint32_t side = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 8192;
  QELImage image;
  if (allocimage(&image, side, side, 24) != 0) return 1;
  Fill(&image);
  const std::string ours = folder + "/bench_save_ours.png";
  auto start = std::chrono::steady_clock::now();
  const int32_t status = savepng(ours.c_str(), &image, 0);
  const double oursSeconds = Seconds(start);
  std::printf("savepng %ux%u: %.3f s, status %d, %ld bytes\n", side, side, oursSeconds, status,
              FileBytes(ours));
  std::remove(ours.c_str());
#ifdef _WIN32
  const std::string anchor = folder + "/bench_save_anchor.png";
  start = std::chrono::steady_clock::now();
  const bool saved = SystemStreamSave(anchor, image);
  const double anchorSeconds = Seconds(start);
  std::printf("system file stream %ux%u: %.3f s, %s, %ld bytes\n", side, side, anchorSeconds,
              saved ? "saved" : "failed", FileBytes(anchor));
  std::printf("savepng / system file stream: %.2f\n", oursSeconds / anchorSeconds);
  std::remove(anchor.c_str());
#endif
  freeimage(&image);
  return status == 0 ? 0 : 1;
}
