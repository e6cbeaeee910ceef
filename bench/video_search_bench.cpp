// The whole video encoder on a Y4M clip: frames per second of the frame
// pipeline with 1, 2, 4 and 8 workers (with a check that every worker count
// writes the same bytes), and the reconstructions over a sweep of budgets in
// bits per pixel, written as raw I420 for the kit's PSNR tool. The
// reconstruction is what our decoder paints (the tests hold the two equal).
//
//   bench_video_search CLIP.y4m OUTDIR [frames] [speed-bpp] [bpp,bpp,...] [workers,...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "encoder/video/compress_frame.h"
#include "encoder/video/writing/plane_write.h"
#include "encoder/workers/worker_pool.h"

namespace {

struct Clip {
  uint32_t width = 0, height = 0, fpsNum = 30, fpsDen = 1;
  std::vector<std::vector<uint8_t>> frames;  // I420
};

bool ReadY4m(const char* path, uint32_t maxFrames, Clip& clip) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char line[512];
  if (!std::fgets(line, sizeof line, f) || std::strncmp(line, "YUV4MPEG2", 9) != 0) return false;
  for (char* p = std::strtok(line + 9, " \n"); p; p = std::strtok(nullptr, " \n")) {
    if (*p == 'W') clip.width = static_cast<uint32_t>(std::atoi(p + 1));
    if (*p == 'H') clip.height = static_cast<uint32_t>(std::atoi(p + 1));
    if (*p == 'F') std::sscanf(p + 1, "%u:%u", &clip.fpsNum, &clip.fpsDen);
  }
  const size_t bytes = size_t{clip.width} * clip.height * 3 / 2;
  while (clip.frames.size() < maxFrames && std::fgets(line, sizeof line, f)) {
    std::vector<uint8_t> frame(bytes);
    if (std::fread(frame.data(), 1, bytes, f) != bytes) break;
    clip.frames.push_back(std::move(frame));
  }
  std::fclose(f);
  return clip.width && !clip.frames.empty();
}

uint32_t Pad8(uint32_t v) {
  return (v + 7) & ~7u;
}

int32_t VEXA_WINAPI OnStage(int32_t kind, void* record, const char* text);

// A frame coder with its buffers, filled as the compressor fills it.
struct Coder {
  VexaFrameCoder c{};
  std::vector<uint8_t> buffers[4][2], outputs[4], planes[4];
  uint32_t w, h;
  Coder(uint32_t width, uint32_t height, uint32_t workers) : w(width), h(height) {
    c.width = Pad8(w);
    c.height = Pad8(h);
    c.chromaWidth = Pad8((w + 1) / 2);
    c.chromaHeight = Pad8((h + 1) / 2);
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t pw = k ? c.chromaWidth : c.width, ph = k ? c.chromaHeight : c.height;
      for (auto& b : buffers[k]) b.assign(size_t{pw} * ph, 0);
      c.reference[k][0] = buffers[k][0].data();
      c.reference[k][1] = buffers[k][1].data();
      outputs[k].assign(VexaWritePlaneOutputBound(pw, ph), 0);
      c.output[k] = outputs[k].data();
      c.outputBytes[k] = static_cast<uint32_t>(outputs[k].size());
      planes[k].assign(size_t{pw} * ph, 0);
    }
    VexaRateModelStart(c.models);
    c.workers = workers;
    c.pool = VexaWorkerPoolCreate();  // kept threads, as the compressor has them
    c.features = 0x8000000F;
    c.progress = OnStage;
    c.progressFrame = &progressFrame;
    c.cancel = &cancel;
  }
  ~Coder() { VexaWorkerPoolClose(c.pool); }
  Coder(const Coder&) = delete;
  Coder& operator=(const Coder&) = delete;
  uint32_t progressFrame = 0, cancel = 0;
  // The I420 frame as padded planes (rows and columns repeated at the edges).
  void Load(const std::vector<uint8_t>& frame) {
    const uint8_t* src = frame.data();
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t sw = k ? (w + 1) / 2 : w, sh = k ? (h + 1) / 2 : h;
      const uint32_t pw = k ? c.chromaWidth : c.width, ph = k ? c.chromaHeight : c.height;
      for (uint32_t y = 0; y < ph; ++y) {
        const uint8_t* row = src + size_t{std::min(y, sh - 1)} * sw;
        uint8_t* dst = planes[k].data() + size_t{y} * pw;
        std::memcpy(dst, row, sw);
        std::memset(dst + sw, row[sw - 1], pw - sw);
      }
      src += size_t{sw} * sh;
    }
  }
  uint32_t Compress(bool key, uint32_t budget, uint64_t* hash) {
    for (auto& m : c.models) VexaRateModelEstimate(&m);
    const uint8_t* src[4] = {planes[0].data(), planes[1].data(), planes[2].data(), nullptr};
    uint32_t sizes[4], errors[4];
    if (!VexaCompressVideoFrame(&c, src, key, budget, sizes, errors)) std::abort();
    for (uint32_t k = 0; k < 3; ++k)
      for (uint32_t i = 0; i < sizes[k]; ++i) *hash = (*hash ^ outputs[k][i]) * 1099511628211ull;
    return sizes[0] + sizes[1] + sizes[2];
  }
  void WriteRecon(FILE* f) const {
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t sw = k ? (w + 1) / 2 : w, sh = k ? (h + 1) / 2 : h;
      const uint32_t pw = k ? c.chromaWidth : c.width;
      const uint8_t* recon = c.reference[k][c.current[k] & 1];
      for (uint32_t y = 0; y < sh; ++y) std::fwrite(recon + size_t{y} * pw, 1, sw, f);
    }
  }
};

constexpr uint32_t kKeyInterval = 60;

// The frame runs as one pass whose stages overlap (the texts come in order,
// each before the calling thread's first item of its stage), so the texts
// time no stage: they are counted, as the host sees them.
uint32_t gTexts = 0;

int32_t VEXA_WINAPI OnStage(int32_t, void*, const char*) {
  ++gTexts;
  return 0;
}

struct Run {
  double seconds, cpuSeconds;
  uint64_t bytes, hash;
};

Run Encode(const Clip& clip, uint32_t workers, double bpp, FILE* recon) {
  Coder coder(clip.width, clip.height, workers);
  const uint32_t budget = static_cast<uint32_t>(bpp * clip.width * clip.height / 8);
  Run run{0, 0, 0, 1469598103934665603ull};
  for (size_t t = 0; t < clip.frames.size(); ++t) {
    coder.Load(clip.frames[t]);
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    run.bytes += coder.Compress(t % kKeyInterval == 0, budget, &run.hash);
    run.cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    run.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (recon) coder.WriteRecon(recon);
  }
  return run;
}

std::vector<double> List(const char* s) {
  std::vector<double> v;
  for (const char* p = s; *p;) {
    v.push_back(std::atof(p));
    p = std::strchr(p, ',');
    if (!p) break;
    ++p;
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CLIP.y4m OUTDIR [frames] [speed-bpp] [bpp,...] [workers,...]\n",
                 argv[0]);
    return 2;
  }
  const uint32_t frames = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 60;
  const double speedBpp = argc > 4 ? std::atof(argv[4]) : 0.25;
  const std::vector<double> bpps = List(argc > 5 ? argv[5] : "0.1,0.25,0.5,1");
  const std::vector<double> workers = List(argc > 6 ? argv[6] : "1,2,4,8");
  Clip clip;
  if (!ReadY4m(argv[1], frames, clip)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const double pixels = static_cast<double>(clip.width) * clip.height * clip.frames.size();
  std::printf("clip %s %ux%u, %zu frames\n", argv[1], clip.width, clip.height, clip.frames.size());
  uint64_t hash = 0;
  for (double wk : workers) {
    gTexts = 0;
    const Run r = Encode(clip, static_cast<uint32_t>(wk), speedBpp, nullptr);
    if (hash && r.hash != hash) std::printf("MISMATCH: %g workers wrote other bytes\n", wk);
    hash = r.hash;
    std::printf("speed workers=%g fps=%.2f cpu_fps=%.2f bpp=%.4f hash=%016llx texts=%u\n", wk,
                clip.frames.size() / r.seconds, clip.frames.size() / r.cpuSeconds,
                r.bytes * 8.0 / pixels, static_cast<unsigned long long>(r.hash), gTexts);
    std::fflush(stdout);
  }
  for (double bpp : bpps) {
    char name[1024];
    std::snprintf(name, sizeof name, "%s/vexa_%.3f.yuv", argv[2], bpp);
    FILE* f = std::fopen(name, "wb");
    if (!f) return 1;
    const Run r = Encode(clip, static_cast<uint32_t>(workers.back()), bpp, f);
    std::fclose(f);
    std::printf("quality target=%.3f bpp=%.4f recon=%s\n", bpp, r.bytes * 8.0 / pixels, name);
    std::fflush(stdout);
  }
  return 0;
}
