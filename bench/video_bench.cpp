// Video decode speed in megapixels per second (pixels of the picture, its two
// chroma planes included) on assembled content that mixes the block types as
// a real movie does, with the time split into bundle reading, IDCT (with the
// coefficient readers) and painting.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "common/features.h"
#include "decoder/video/frame.h"
#include "decoder/video/plane_profile.h"
#include "plane_assembler.h"
#include "plane_content.h"

namespace {

// The clip holds kFrames + 1 frames: frame 0 is the key frame and is decoded once, outside the
// timing, while frames 1 to kFrames are cycled in the timed loops.
constexpr int kFrames = 8;

// Chroma sizes cw and ch are rounded up to a multiple of 8. `bytes` sums only the inter frames, so
// bpp describes exactly the frames the loops decode.
struct Clip {
  uint32_t w, h, cw, ch;
  std::vector<std::vector<uint8_t>> frames;                  // frame 0 a key frame
  std::vector<std::vector<std::vector<uint8_t>>> planeData;  // per frame: Y, Cr, Cb alone
  size_t bytes = 0;
};

// Clips are cached by size in a static list and never freed, so every benchmark with the same
// width and height decodes the same content. Seeds 10*f+1, +2 and +3 give each plane of each frame
// its own content.
const Clip& GetClip(uint32_t w, uint32_t h) {
  static std::vector<Clip*> clips;
  for (Clip* c : clips)
    if (c->w == w && c->h == h) return *c;
  Clip* c = new Clip;
  c->w = w;
  c->h = h;
  // Half the width, rounded up, then padded to 8. For example, 100 gives 50, then (50 + 7) & ~7 =
  // 56; 640 gives 320.
  c->cw = ((w + 1) / 2 + 7) & ~7u;
  c->ch = ((h + 1) / 2 + 7) & ~7u;
  for (int f = 0; f <= kFrames; ++f) {
    const bool key = f == 0;
    vexatest::PlaneSpec y = vexatest::MixedPlane(w, h, 10u * f + 1, key);
    vexatest::PlaneSpec cr = vexatest::MixedPlane(c->cw, c->ch, 10u * f + 2, key);
    vexatest::PlaneSpec cb = vexatest::MixedPlane(c->cw, c->ch, 10u * f + 3, key);
    vexatest::FrameSpec spec{nullptr, &y, &cr, &cb, false};
    c->frames.push_back(vexatest::AssembleFrame(spec));
    // The planes are also assembled alone, for BM_DecodeSplit, which feeds each plane to the plane
    // decoder directly.
    c->planeData.push_back({vexatest::AssemblePlane(y).Bytes(), vexatest::AssemblePlane(cr).Bytes(),
                            vexatest::AssemblePlane(cb).Bytes()});
    if (!key) c->bytes += c->frames.back().size();
  }
  clips.push_back(c);
  return *c;
}

struct Movie {
  VexaFramePlanes planes{};
  std::vector<std::vector<uint8_t>> store;
  std::vector<uint8_t> map;
  uint32_t mapPitch;
  std::vector<std::vector<uint8_t>> bundleStore;
  uint8_t* bundles[kVexaBundleCount];
  explicit Movie(const Clip& c) {
    // There are two picture buffers: one receives the decode while the other, selected by
    // `current`, is the reference.
    planes.bufferCount = 2;
    planes.yWidth = c.w;
    planes.yHeight = c.h;
    planes.chromaWidth = c.cw;
    planes.chromaHeight = c.ch;
    store.reserve(6);
    for (auto& b : planes.buffers)
      for (uint32_t s = 0; s < 3; ++s) {
        VexaPlane& p = b.planes[s];
        p.present = 1;
        // The chroma pitch is rounded up to 16. For example, cw = 56 gives a pitch of 64, and cw =
        // 320 stays 320.
        p.pitch = s == 0 ? c.w : (c.cw + 15) & ~15u;
        store.emplace_back(static_cast<size_t>(p.pitch) * (s == 0 ? c.h : c.ch), 0);
        p.samples = store.back().data();
      }
    // The map has one byte per 16-pixel block. At 640x480 that is 40 bytes a row and 30 rows, so
    // 40*30 + 16 = 1216 bytes.
    mapPitch = (c.w + 15) / 16;
    map.assign(mapPitch * ((c.h + 15) / 16) + 16, 0);
    uint32_t sizes[kVexaBundleCount];
    VexaBundleBufferSizes((c.w + 15) & ~15u, sizes);
    bundleStore.resize(kVexaBundleCount);
    for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
      bundleStore[k].assign(sizes[k], 0);
      bundles[k] = bundleStore[k].data();
    }
  }
  uint32_t Decode(const std::vector<uint8_t>& d) {
    // The map is cleared before every frame, so each decode starts from the same zeroed map.
    std::fill(map.begin(), map.end(), 0);
    return VexaDecodeVideoFrame(&planes, map.data(), mapPitch, d.data(), d.data() + d.size(),
                                bundles, 0, 0);
  }
};

// Range argument 2 picks the variant: SSE2 goes in the first argument for the vector run and in
// the second for the plain IDCT run.
void SetVector(bool on) {
  if (on)
    VexaControlPlatformFeatures(kVexaFeatureSSE2, 0);
  else
    VexaControlPlatformFeatures(0, kVexaFeatureSSE2);
}

void BM_DecodeFrame(benchmark::State& state) {
  const Clip& clip =
      GetClip(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  SetVector(state.range(2) != 0);
  Movie movie(clip);
  movie.Decode(clip.frames[0]);
  int f = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(movie.Decode(clip.frames[f]));
    // Frames run 1 to kFrames and then wrap to 1, never back to the key frame: after frame 8 comes
    // frame 1.
    f = f == kFrames ? 1 : f + 1;
  }
  // Each decoded frame counts w*h pixels; 640x480 gives 307200 per iteration.
  state.SetItemsProcessed(state.iterations() * clip.w * clip.h);
  state.counters["MPix/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * clip.w * clip.h / 1e6, benchmark::Counter::kIsRate);
  // The bits of all inter frames are spread over kFrames frames of w*h pixels.
  state.counters["bpp"] =
      static_cast<double>(clip.bytes) * 8 / (static_cast<double>(clip.w) * clip.h * kFrames);
  state.SetLabel(state.range(2) ? "SSE2 IDCT" : "plain IDCT");
}

// The split: processor cycles of each part, as shares of the planes' time.
void BM_DecodeSplit(benchmark::State& state) {
  const Clip& clip =
      GetClip(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  SetVector(state.range(2) != 0);
  Movie movie(clip);
  movie.Decode(clip.frames[0]);
  VexaPlaneProfile profile{0, 0};
  uint64_t total = 0;
  int f = 1;
  for (auto _ : state) {
    // Each iteration writes into the buffer that is not current and reads from the current one.
    // Flipping `current` afterwards makes this frame the next frame's reference, as a full decode
    // would.
    const uint32_t dst = movie.planes.current ^ 1, ref = movie.planes.current;
    const uint64_t t0 = VexaProfileClock();
    for (uint32_t s = 0; s < 3; ++s) {
      const VexaPlane& d = movie.planes.buffers[dst].planes[s];
      const VexaPlane& r = movie.planes.buffers[ref].planes[s];
      const std::vector<uint8_t>& data = clip.planeData[f][s];
      uint32_t unchanged;
      VexaDecodePlaneProfiled(d.samples, s ? clip.cw : clip.w, r.samples, s ? clip.ch : clip.h,
                              d.pitch, data.data(), static_cast<uint32_t>(data.size()), 0,
                              movie.map.data(), movie.mapPitch, s ? 2 : 1, movie.bundles, 0,
                              &unchanged, &profile);
    }
    total += VexaProfileClock() - t0;
    movie.planes.current ^= 1;
    f = f == kFrames ? 1 : f + 1;
  }
  // A total of zero is replaced by 1, so the shares never divide by zero.
  const double t = static_cast<double>(total ? total : 1);
  state.counters["bundles%"] = 100.0 * static_cast<double>(profile.bundleCycles) / t;
  state.counters["idct%"] = 100.0 * static_cast<double>(profile.idctCycles) / t;
  // Painting is the remainder. For example, a total of 1000 cycles with 200 in bundles and 300 in
  // IDCT leaves 50% for painting.
  state.counters["paint%"] =
      100.0 * (t - static_cast<double>(profile.bundleCycles + profile.idctCycles)) / t;
  state.SetItemsProcessed(state.iterations() * clip.w * clip.h);
  state.SetLabel(state.range(2) ? "SSE2 IDCT" : "plain IDCT");
}

BENCHMARK(BM_DecodeFrame)
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1});
// The split runs with SSE2 only, at both sizes.
BENCHMARK(BM_DecodeSplit)->Args({640, 480, 1})->Args({1280, 720, 1});

}  // namespace

BENCHMARK_MAIN();
