// Decodes arbitrary bytes as a video frame into exactly sized planes, map and
// bundle buffers (so the sanitizers see any step outside them), twice, so
// that the second frame reads the first as its reference.
#include "video_frame_fuzz.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/features.h"
#include "decoder/video/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t config = data[0];
  const VexaFuzzPicture pic = kVexaFuzzPictures[config & 7];
  if (data[1] & 1)
    VexaControlPlatformFeatures(0, kVexaFeatureSSE2);
  else
    VexaControlPlatformFeatures(kVexaFeatureSSE2, 0);
  // The frame's data as its own exact allocation.
  std::vector<uint8_t> frame(data + 2, data + size);

  VexaFramePlanes planes{};
  planes.bufferCount = config & kVexaFuzzTwoBuffers ? 2 : 1;
  planes.yWidth = (pic.width + 7) & ~7u;
  planes.yHeight = (pic.height + 7) & ~7u;
  planes.chromaWidth = ((pic.width + 1) / 2 + 7) & ~7u;
  planes.chromaHeight = ((pic.height + 1) / 2 + 7) & ~7u;
  std::vector<std::vector<uint8_t>> store;
  for (uint32_t b = 0; b < planes.bufferCount; ++b)
    for (uint32_t s = 0; s < 4; ++s) {
      const bool chroma = s == kVexaPlaneChroma1 || s == kVexaPlaneChroma2;
      if (chroma && (config & kVexaFuzzGrey)) continue;
      if (s == kVexaPlaneAlpha && !(config & kVexaFuzzMovieAlpha)) continue;
      VexaPlane& p = planes.buffers[b].planes[s];
      p.present = 1;
      p.pitch = chroma ? (planes.chromaWidth + 15) & ~15u : planes.yWidth;
      store.emplace_back(
          static_cast<size_t>(p.pitch) * (chroma ? planes.chromaHeight : planes.yHeight), 0);
      p.samples = store.back().data();
    }
  const uint32_t mapPitch = (pic.width + 15) / 16;
  std::vector<uint8_t> map(static_cast<size_t>(mapPitch) * ((pic.height + 15) / 16), 0);
  uint32_t sizes[kVexaBundleCount];
  VexaBundleBufferSizes((pic.width + 15) & ~15u, sizes);
  std::vector<std::vector<uint8_t>> bundleStore(kVexaBundleCount);
  uint8_t* bundles[kVexaBundleCount];
  for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
    bundleStore[k].assign(sizes[k], 0);
    bundles[k] = bundleStore[k].data();
  }
  uint32_t movieFlags = 0, headerFlags = 0;
  if (config & kVexaFuzzHeaderAlpha) headerFlags |= 0x100000;
  if (config & kVexaFuzzMovieAlpha) movieFlags |= 0x100000;
  if (config & kVexaFuzzOldLayout) movieFlags |= 0x8000;
  if (config & kVexaFuzzGrey) movieFlags |= 0x20000;
  for (int pass = 0; pass < 2; ++pass) {
    std::memset(map.data(), 0, map.size());
    const uint32_t count =
        VexaDecodeVideoFrame(&planes, map.data(), mapPitch, frame.data(),
                             frame.data() + frame.size(), bundles, movieFlags, headerFlags);
    // The count never exceeds the blocks of a plane.
    if (count > (planes.yWidth / 8) * (planes.yHeight / 8)) __builtin_trap();
  }
  return 0;
}
