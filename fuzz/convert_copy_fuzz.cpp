// The copy to pixels and the changed rectangles with hostile geometry: every
// size, rectangle, pitch, flag and map comes from the input, and the
// destination is allocated exactly as large as it is described, so any write
// outside it is caught.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/features.h"
#include "decoder/convert/changed_rects.h"
#include "decoder/convert/copy_pixels.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v |= uint32_t(n ? *p : 0) << (8 * i);
      if (n) ++p, --n;
    }
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const uint32_t w = 1 + in.Take(1) % 80, h = 1 + in.Take(1) % 48;
  const bool alpha = in.Take(1) & 1;
  const uint32_t flags = in.Take(4);
  const uint32_t sx = in.Take(1), sy = in.Take(1), sw = in.Take(2) % 400, sh = in.Take(2) % 400;
  const uint32_t dispW = 1 + in.Take(2) % 300, dispH = 1 + in.Take(2) % 300;
  const int32_t pitch = int16_t(in.Take(2)) % 1200;
  const uint32_t destH = in.Take(1), dx = in.Take(1), dy = in.Take(1);
  const uint32_t sizeChoice = in.Take(2);
  const uint32_t planeResult = in.Take(1), quarter = in.Take(1), features = in.Take(1);
  if (features & 1)
    VexaControlPlatformFeatures(0, kVexaFeatureSSE2);
  else
    VexaControlPlatformFeatures(kVexaFeatureSSE2, 0);

  // Planes as the movie builds them: sizes rounded to 8, chroma pitch to 16.
  auto up = [](uint32_t v, uint32_t k) { return (v + k - 1) / k * k; };
  VexaFramePlanes fp{};
  fp.bufferCount = 1;
  fp.yWidth = up(w, 8), fp.yHeight = up(h, 8);
  fp.chromaWidth = up((w + 1) / 2, 8), fp.chromaHeight = up((h + 1) / 2, 8);
  const uint32_t cp = up(fp.chromaWidth, 16);
  std::vector<uint8_t> y(size_t(fp.yWidth) * fp.yHeight), v(size_t(cp) * fp.chromaHeight),
      u(v.size()), a(alpha ? y.size() : 0);
  for (auto* plane : {&y, &v, &u, &a})
    for (auto& b : *plane) b = uint8_t(in.Take(1));
  fp.buffers[0].planes[kVexaPlaneY] = {1, y.data(), fp.yWidth};
  fp.buffers[0].planes[kVexaPlaneChroma1] = {1, v.data(), cp};
  fp.buffers[0].planes[kVexaPlaneChroma2] = {1, u.data(), cp};
  fp.buffers[0].planes[kVexaPlaneAlpha] = {alpha ? 1u : 0u, alpha ? a.data() : nullptr, fp.yWidth};
  const uint32_t mapPitch = (w + 15) / 16;
  std::vector<uint8_t> map(size_t(mapPitch) * ((h + 15) / 16));
  for (auto& b : map) b = uint8_t(in.Take(1) & 1);

  VexaCopySource src{};
  src.planes = &fp;
  src.changedMap = map.data();
  src.mapPitch = mapPitch;
  src.width = dispW, src.height = dispH;
  src.decodedWidth = w, src.decodedHeight = h;
  src.planeResult = planeResult, src.quarterBlockCount = quarter;
  uint32_t lastFlags = 0;
  src.lastCopyFlags = &lastFlags;

  const uint64_t P = uint64_t(pitch < 0 ? -int64_t(pitch) : pitch);
  uint64_t described = P * destH + ((flags & 15) == 15 ? 2 * (P / 2) * (destH / 2) : 0);
  uint64_t bufferBytes = 0;
  if (sizeChoice & 0x8000) bufferBytes = described ? (sizeChoice & 0x7FFF) % described + 1 : 0;
  // Exactly the bytes the destination is said to hold (new of 0 bytes still
  // gives a pointer that may not be written).
  std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(bufferBytes ? bufferBytes : described)]);
  VexaCopyDestination dst{out.get(), pitch, destH, dx, dy, bufferBytes};
  VexaCopyToPixels(src, dst, sx, sy, sw, sh, flags);

  VexaChangedRect rects[kVexaMaxChangedRects];
  int32_t count = -1;
  VexaChangedRectSource rs{map.data(), mapPitch, dispW, dispH, w, h, 0, lastFlags, false};
  VexaComputeChangedRects(rs, flags, rects, &count);
  return 0;
}
