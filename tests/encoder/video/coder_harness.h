// A frame coder with its own buffers, filled as the compressor fills it, for
// driving VexaCompressVideoFrame frame by frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "encoder/video/compress_frame.h"
#include "encoder/video/writing/plane_write.h"

// Owns every buffer a VexaFrameCoder points at, so a test can run VexaCompressVideoFrame frame
// after frame without allocating anything itself. The constructor sizes four planes, each with two
// zeroed reference buffers and one output buffer of VexaWritePlaneOutputBound bytes, and points
// the progress-frame and cancel words at members the test can read. The accessors read the
// reconstruction back through the low bit of the coder's per-plane current index. Compress runs
// all four rate models' estimates and then the frame, returning the compressor's result.
struct TestCoder {
  VexaFrameCoder coder{};
  // coder.reference and coder.output point into these vectors, so a copy of a TestCoder would
  // still point at the original's storage.
  std::vector<uint8_t> refs[4][2];
  std::vector<uint8_t> outs[4];
  uint32_t progressFrame = 0, cancel = 0;

  TestCoder(uint32_t width, uint32_t height, bool gray, bool alpha, uint32_t workers) {
    coder.width = width;
    coder.height = height;
    // Half the size, rounded up to a multiple of 8: width 96 gives 48, while width 100 gives 50
    // and then 56.
    coder.chromaWidth = ((width / 2) + 7) & ~7u;
    coder.chromaHeight = ((height / 2) + 7) & ~7u;
    coder.gray = gray;
    coder.alpha = alpha;
    for (uint32_t k = 0; k < 4; ++k) {
      const bool chroma = k == kVexaPlaneCr || k == kVexaPlaneCb;
      const uint32_t w = chroma ? coder.chromaWidth : width,
                     h = chroma ? coder.chromaHeight : height;
      for (uint32_t b = 0; b < 2; ++b) {
        refs[k][b].assign(size_t{w} * h, 0);
        coder.reference[k][b] = refs[k][b].data();
      }
      outs[k].assign(VexaWritePlaneOutputBound(w, h), 0);
      coder.output[k] = outs[k].data();
      coder.outputBytes[k] = static_cast<uint32_t>(outs[k].size());
    }
    VexaRateModelStart(coder.models);
    coder.workers = workers;
    coder.features = 0;
    coder.progressFrame = &progressFrame;
    coder.cancel = &cancel;
  }
  uint32_t Width(uint32_t k) const {
    return k == kVexaPlaneCr || k == kVexaPlaneCb ? coder.chromaWidth : coder.width;
  }
  uint32_t Height(uint32_t k) const {
    return k == kVexaPlaneCr || k == kVexaPlaneCb ? coder.chromaHeight : coder.height;
  }
  const uint8_t* Current(uint32_t k) const { return coder.reference[k][coder.current[k] & 1]; }
  const uint8_t* Previous(uint32_t k) const {
    return coder.reference[k][(coder.current[k] & 1) ^ 1];
  }
  bool Coded(uint32_t k) const {
    // Y is always coded, alpha only when alpha is set, and Cr and Cb only when the coder is not
    // gray.
    return k == kVexaPlaneY || (k == kVexaPlaneAlpha ? coder.alpha != 0 : coder.gray == 0);
  }
  // One frame as the compressor runs it: the estimates, then the frame.
  uint32_t Compress(const uint8_t* const source[4], bool key, uint32_t budget, uint32_t sizes[4],
                    uint32_t errors[4]) {
    for (uint32_t k = 0; k < 4; ++k) VexaRateModelEstimate(&coder.models[k]);
    return VexaCompressVideoFrame(&coder, source, key, budget, sizes, errors);
  }
};
