// The plane encoder: writes one plane of a frame in the video bitstream from
// the chosen coding of every block, and paints the plane's reconstruction,
// the picture the decoder will produce from it. A staging pass codes the
// blocks into nine value streams (with their statistics) and the inline
// bits; the writing pass chooses the code tables, writes the plane header and
// then, row by row, the chunks that fall due and the row's inline bits,
// exactly when the decoder takes them.
#pragma once
#include <cstdint>

#include "decoder/video/frame.h"
#include "encoder/video/rate/block_record.h"

// What each value stream cost in the plane, for the rate model: values
// written and bits they took (count fields included).
struct VexaPlaneBundleTotals {
  uint32_t values[kVexaBundleCount];
  uint32_t bits[kVexaBundleCount];
};

// Bytes of output that any plane of this size fits in, whatever its choices.
uint32_t VexaPlaneOutputBound(uint32_t width, uint32_t height);
// Bytes of work area the encoder needs for a plane of this size.
uint32_t VexaPlaneWorkBytes(uint32_t width, uint32_t height);

// Encodes a plane of width x height samples (multiples of 8, all planes at
// pitch = width) into output and its reconstruction into recon (never the
// reference). Each record gives its block's chosen type and parameter and,
// for Motion and InterDct, its offsets. Returns the plane's size in bytes, a
// multiple of 4, or 0 when the size is not a multiple of 8 or the output or
// work area is too small (never with the sizes above).
//
// A choice the bitstream cannot carry at its place (a Scaled area without 16
// columns and rows, or with no valid sub-type; an 8x8 Run or Residue block; a
// motion source outside the plane or an offset beyond 15; a type above 9) is
// coded as a Raw block instead, so the plane always decodes to recon.
uint32_t VexaEncodePlane(uint8_t* output, uint32_t outputBytes, uint8_t* work, uint32_t workBytes,
                         uint8_t* recon, const VexaBlockRecord* records, const uint8_t* source,
                         const uint8_t* reference, uint32_t width, uint32_t height,
                         VexaPlaneBundleTotals* totals);

// The same, measuring the two passes for the benchmarks: nanoseconds of the
// staging pass (block coding and reconstruction) and of the writing pass
// (code tables, header, chunks and inline bits).
struct VexaPlaneEncodeProfile {
  uint64_t stagingNanoseconds;
  uint64_t writingNanoseconds;
};
uint32_t VexaEncodePlaneProfiled(uint8_t* output, uint32_t outputBytes, uint8_t* work,
                                 uint32_t workBytes, uint8_t* recon, const VexaBlockRecord* records,
                                 const uint8_t* source, const uint8_t* reference, uint32_t width,
                                 uint32_t height, VexaPlaneBundleTotals* totals,
                                 VexaPlaneEncodeProfile* profile);
