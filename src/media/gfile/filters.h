// The pipeline's filters over frames of 32-bit words (B, G, R, A): each reads
// a whole source frame and writes a destination frame of the same size.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vexa::media {

struct GFileFrame32 {
  uint32_t* pixels;
  uint32_t width, height;
  uint32_t pitch;  // in words
  uint32_t* Row(uint32_t y) const { return pixels + static_cast<size_t>(y) * pitch; }
};

// Each colour channel x alpha / 255 (rounded down).
void GFilePremultiply(const GFileFrame32& src, const GFileFrame32& dst);
// Alpha 0 stays as it is; else each channel x 255 / alpha, at most 255.
void GFileUnpremultiply(const GFileFrame32& src, const GFileFrame32& dst);
// round((c / 255)^gamma x 255) per colour channel; alpha kept.
void GFileGamma(const GFileFrame32& src, const GFileFrame32& dst, float gamma);
// Pixels whose three channels are all at most darks become black, alpha kept.
void GFileDarks(const GFileFrame32& src, const GFileFrame32& dst, uint32_t darks);
// The contrast stretch with cut b (at most 128) per colour channel.
void GFileLevels(const GFileFrame32& src, const GFileFrame32& dst, uint32_t cut);
// c x brightness / 100 per colour channel, clamped to 0..255; alpha kept.
void GFileBrightness(const GFileFrame32& src, const GFileFrame32& dst, int32_t brightness);
// The 3 x 3 median per channel (alpha too); border rows and columns copied.
void GFileMedian3x3(const GFileFrame32& src, const GFileFrame32& dst);
// Keeps field 1 (even rows) or 2 (odd rows), interpolating the others; with
// 8 added the kept rows are first blended 3 : 1 with the other field.
void GFileDeinterlace(const GFileFrame32& src, const GFileFrame32& dst, uint32_t value);

// The 24-bit pass over a window of 32-bit words: rows of width x 3 bytes.
void GFileDitherTo24(const uint32_t* window, uint32_t windowPitchWords, uint32_t width,
                     uint32_t height, uint8_t* out, uint32_t outPitch);
// The dither matrix by phase.
extern const uint8_t kGFileDitherMatrix[64];

}  // namespace vexa::media
