// Writes the pattern pictures of the library-format tests with this build's
// still-image kit (the native libraries, or WIC in the Windows builds):
// make_still_fixtures <folder>. The files are kept under tests/media/still/fixtures
// so that each build's tests read what the other wrote.
#include <cstdio>
#include <string>

#if !defined(_WIN32)
#include <gif_lib.h>
#endif

#include "cmyk_jpeg.h"
#include "qelutil.h"
#include "scans_jpeg.h"
#include "still_images.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_still_fixtures <folder>\n");
    return 1;
  }
  const std::string dir = argv[1];
  struct {
    const char* extension;
    int32_t(VEXA_WINAPI* save)(const char*, const QELImage*, int32_t);
    int32_t option;
    uint32_t bits[3];
  } formats[] = {{"png", savepng, 0, {8, 24, 32}},
                 {"tif", savetif, 1, {8, 24, 32}},
                 {"gif", savegif, 0, {8, 0, 0}},
                 {"jpg", savejpg, 100, {24, 0, 0}}};
  int failed = 0;
  for (const auto& f : formats)
    for (uint32_t bits : f.bits) {
      if (!bits) continue;
      QELImage image;
      if (f.save == savejpg)
        vexatest::MakeGradientImage(&image, 37, 13);
      else
        vexatest::MakePatternImage(&image, 37, 13, bits);
      const std::string name = dir + "/p" + std::to_string(bits) + "." + f.extension;
      if (f.save(name.c_str(), &image, f.option) != 0) {
        std::fprintf(stderr, "could not write %s\n", name.c_str());
        ++failed;
      }
      freeimage(&image);
    }
#if !defined(_WIN32)
  // Three images on a 6 x 4 screen, for the image count of the other side.
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  int error = 0;
  GifFileType* g = EGifOpenFileName((dir + "/three.gif").c_str(), false, &error);
  bool ok = g && EGifPutScreenDesc(g, 6, 4, 2, 0, map) != GIF_ERROR;
  for (int image = 0; ok && image < 3; ++image) {
    ok = EGifPutImageDesc(g, 2, 1, 3, 2, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < 2; ++y) {
      GifPixelType row[3] = {GifPixelType(1 + image), 2, 3};
      ok = EGifPutLine(g, row, 3) != GIF_ERROR;
    }
  }
  if (g) ok = EGifCloseFile(g, &error) != GIF_ERROR && ok;
  GifFreeMapObject(map);
  failed += !ok;
  // CMYK in the Adobe form, which the Windows side reads without writing.
  failed += !vexatest::WriteCmykJpeg(dir + "/cmyk.jpg");
  // Progressive files of 192 scans (read) and 320 (more than a real one has).
  failed += !vexatest::WriteManyScanJpeg(dir + "/scans_192.jpg", 2);
  failed += !vexatest::WriteManyScanJpeg(dir + "/scans_320.jpg", 4);
#endif
  return failed ? 1 : 0;
}
