// Test-side frames and copies for the copy-to-pixels tests.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "common/features.h"
#include "convert_model.h"
#include "decoder/convert/copy_pixels.h"
#include "kernel_check.h"

struct TestFrame {
  model::Frame m;
  VexaFramePlanes planes{};
  // Each plane its own exact-size allocation, so a read past it is caught.
  std::vector<uint8_t> y, v, u, a;
};

// Rounds up to a multiple of k: RoundUp(13, 8) = 16.
inline uint32_t RoundUp(uint32_t v, uint32_t k) {
  return (v + k - 1) / k * k;
}

// For w = 13, the Y pitch is 16, the chroma width RoundUp(7, 8) is 8, and the chroma pitch is 16.
// The plane sizes are exact to these pitches, and each byte comes from the seed.
inline TestFrame MakeFrame(uint32_t w, uint32_t h, bool alpha, uint32_t seed) {
  TestFrame f;
  std::mt19937 rng(seed);
  auto fill = [&](std::vector<uint8_t>& p, size_t n) {
    p.resize(n);
    for (auto& b : p) b = uint8_t(rng());
  };
  VexaFramePlanes& fp = f.planes;
  fp.bufferCount = 1;
  fp.yWidth = RoundUp(w, 8);
  fp.yHeight = RoundUp(h, 8);
  fp.chromaWidth = RoundUp((w + 1) / 2, 8);
  fp.chromaHeight = RoundUp((h + 1) / 2, 8);
  uint32_t cp = RoundUp(fp.chromaWidth, 16);
  fill(f.y, size_t(fp.yWidth) * fp.yHeight);
  fill(f.v, size_t(cp) * fp.chromaHeight);
  fill(f.u, size_t(cp) * fp.chromaHeight);
  if (alpha) fill(f.a, size_t(fp.yWidth) * fp.yHeight);
  VexaPlane* pl = fp.buffers[0].planes;
  pl[kVexaPlaneY] = {1, f.y.data(), fp.yWidth};
  pl[kVexaPlaneChroma1] = {1, f.v.data(), cp};
  pl[kVexaPlaneChroma2] = {1, f.u.data(), cp};
  // Without alpha, the alpha plane entry is 0 with a null pointer, and the model frame gets an
  // empty alpha vector.
  pl[kVexaPlaneAlpha] = {alpha ? 1u : 0u, alpha ? f.a.data() : nullptr, fp.yWidth};
  // The model gets its own copies of the same bytes and pitches that the converter reads.
  f.m = {w, h, fp.yWidth, cp, f.y, f.v, f.u, f.a};
  return f;
}

inline VexaCopySource SourceOf(const TestFrame& f) {
  VexaCopySource s{};
  s.planes = &f.planes;
  s.width = s.decodedWidth = f.m.width;
  s.height = s.decodedHeight = f.m.height;
  return s;
}

// Switches the vector converters on or off; false when the machine has none.
inline bool UseVector(bool on) {
  // With no SSE2, the function returns before changing any feature setting.
  if (on && !(VexaDetectPlatformFeatures() & kVexaFeatureSSE2)) return false;
  if (on)
    VexaControlPlatformFeatures(kVexaFeatureSSE2, 0);
  else
    VexaControlPlatformFeatures(0, kVexaFeatureSSE2);
  return true;
}

constexpr size_t kGuard = vexatest::kGuardBytes;
constexpr uint8_t kFill = vexatest::kGuardFill;

// A destination buffer with guard bytes on both sides.
struct TestDest {
  int32_t pitch;
  uint32_t height;
  bool yv12;
  std::vector<uint8_t> bytes;
  size_t Size() const {
    size_t p = size_t(pitch < 0 ? -pitch : pitch);
    // For YV12, two chroma planes of pitch / 2 by height / 2 follow the luma: pitch 100 and height
    // 10 give 1000 + 2 x 50 x 5 = 1500 bytes.
    return p * height + (yv12 ? 2 * (p / 2) * (height / 2) : 0);
  }
  TestDest(int32_t pitch_, uint32_t height_, bool yv12_)
      : pitch(pitch_), height(height_), yv12(yv12_) {
    // kGuard bytes of kFill sit on each side; Base skips the front guard.
    bytes.assign(Size() + 2 * kGuard, kFill);
  }
  uint8_t* Base() { return bytes.data() + kGuard; }
  VexaCopyDestination Dest(uint32_t x, uint32_t y) { return {Base(), pitch, height, x, y, 0}; }
};
