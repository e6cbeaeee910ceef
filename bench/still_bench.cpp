// Loading a 4000 x 3000 8-bit RGB TIFF through loadtif: in 1024 x 1024
// deflate tiles beside the same picture in 16-row deflate strips (the
// anchor), each the median of five loads; then the same picture as an RLE8
// BMP (loadbmp) and a JPEG (loadjpg), whose readers walk their data before
// decoding it. A plain program with its own
// clock, so that it runs under wine through the Windows build, where the
// system's codec reads the file, as well as natively.
//   bench_still [folder for the two files]
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "qelutil.h"
#include "still_writers.h"

namespace {

constexpr uint32_t kWidth = 4000, kHeight = 3000;

// Smooth ramps with a little noise, as a photograph compresses.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
  std::mt19937 random(1);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
      const uint32_t n = random() & 7;
      p[0] = uint8_t(x / 16 + n), p[1] = uint8_t(y / 12 + n), p[2] = uint8_t((x + y) / 28 + n);
    }
  return rgba;
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 6) != Z_OK) return {};
  out.resize(size);
  return out;
}

bool Write(const std::string& name, const vexatest::TiffLayout& layout,
           const std::vector<uint8_t>& rgba) {
  std::vector<std::vector<uint8_t>> pieces = vexatest::TiffPieces(layout, rgba);
  for (auto& piece : pieces) piece = Deflated(piece);
  const std::vector<uint8_t> bytes = vexatest::TiffFileOfPieces(layout, pieces);
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// An RLE8 BMP of the picture's green samples in runs of two pixels (most of
// its codes), each row closed by a line end: the RLE reader's worst common
// case.
bool WriteRleBmp(const std::string& name, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> data;
  for (uint32_t k = 0; k < kHeight; ++k) {
    const uint32_t y = kHeight - 1 - k;
    for (uint32_t x = 0; x < kWidth; x += 2)
      data.push_back(2), data.push_back(rgba[(size_t(y) * kWidth + x) * 4 + 1]);
    data.push_back(0), data.push_back(0);
  }
  data.push_back(0), data.push_back(1);
  std::vector<uint8_t> o = {'B', 'M'};
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) o.push_back(uint8_t(v >> (8 * i)));
  };
  const uint32_t offBits = 14 + 40 + 1024;
  put(offBits + uint32_t(data.size()), 4), put(0, 4), put(offBits, 4);
  put(40, 4), put(kWidth, 4), put(kHeight, 4), put(1, 2), put(8, 2), put(1, 4);
  put(uint32_t(data.size()), 4), put(2835, 4), put(2835, 4), put(256, 4), put(0, 4);
  for (uint32_t i = 0; i < 256; ++i) put(i * 0x010101u, 4);
  o.insert(o.end(), data.begin(), data.end());
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(o.data(), 1, o.size(), f) == o.size();
  return std::fclose(f) == 0 && ok;
}

// Seconds of the median of five loads; negative when a load fails.
double Load(const std::string& name, int32_t(VEXA_WINAPI* load)(const char*, QELImage*) = loadtif) {
  QELImage image;
  if (allocimage(&image, kWidth, kHeight, 24) != 0) return -1;
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const int32_t status = load(name.c_str(), &image);
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != 0) times.back() = -1;
  }
  freeimage(&image);
  std::sort(times.begin(), times.end());
  return times.front() < 0 ? -1 : times[2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const std::vector<uint8_t> rgba = Picture();
  vexatest::TiffLayout layout;
  layout.width = kWidth, layout.height = kHeight, layout.samples = 3, layout.compression = 8;
  layout.rowsPerStrip = 16;
  const std::string strips = folder + "/bench_strips.tif", tiles = folder + "/bench_tiles.tif";
  if (!Write(strips, layout, rgba)) return 1;
  layout.tiled = true, layout.tileWidth = layout.tileLength = 1024;
  if (!Write(tiles, layout, rgba)) return 1;
  const double striped = Load(strips), tiled = Load(tiles);
  std::printf("4000x3000 RGB, 16-row deflate strips:     %.3f s\n", striped);
  std::printf("4000x3000 RGB, 1024x1024 deflate tiles:   %.3f s (%.2fx the strips)\n", tiled,
              tiled / striped);
  // The RLE reader, and the JPEG marker walk before a one-scan file of the
  // picture (our saver's, quality 90).
  const std::string rle = folder + "/bench_rle8.bmp", jpeg = folder + "/bench.jpg";
  if (!WriteRleBmp(rle, rgba)) return 1;
  QELImage image;
  if (allocimage(&image, kWidth, kHeight, 24) != 0) return 1;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      std::copy_n(&rgba[(size_t(y) * kWidth + x) * 4], 3,
                  image.pixels + size_t(kHeight - 1 - y) * image.pitch + x * 3);
  const bool saved = savejpg(jpeg.c_str(), &image, 90) == 0;
  freeimage(&image);
  if (!saved) return 1;
  const double coded = Load(rle, loadbmp), jpg = Load(jpeg, loadjpg);
  std::printf("4000x3000 8-bit RLE8 BMP, runs of 2:      %.3f s\n", coded);
  std::printf("4000x3000 RGB JPEG, one scan:             %.3f s\n", jpg);
  for (const std::string& name : {strips, tiles, rle, jpeg}) std::remove(name.c_str());
  return striped < 0 || tiled < 0 || coded < 0 || jpg < 0 ? 1 : 0;
}
