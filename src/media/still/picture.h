// The decoded form every still-image reader produces and every saver takes:
// top-down rows, either palette indices or B, G, R, A words. The kit's
// functions move it into and out of the host's bottom-up image descriptor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qelutil.h"

namespace vexa::still {

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  bool indexed = false;   // pixels are one index byte each, else 4 bytes B, G, R, A
  bool hasAlpha = false;  // the alpha bytes carry the file's alpha (else 0)
  uint32_t colours = 0;   // palette entries the file defines
  uint32_t depth = 0;     // bits per pixel in the file
  uint32_t compression = 0;
  uint32_t imageCount = 1;
  uint8_t palette[256 * 4] = {};  // B, G, R, 0
  std::vector<uint8_t> pixels;

  uint32_t PixelBytes() const { return indexed ? 1 : 4; }
  uint8_t* Row(uint32_t y) { return pixels.data() + size_t(y) * width * PixelBytes(); }
  const uint8_t* Row(uint32_t y) const { return pixels.data() + size_t(y) * width * PixelBytes(); }
  // Sizes the pixels after checking the sides against QELImageMaxSide;
  // returns 0 or the kit's error code.
  int32_t Allocate(uint32_t w, uint32_t h, bool asIndexed);
  // The bits of the image a loader makes from this picture: the smallest of
  // 1, 4, 8 holding every index, or 24.
  uint32_t LoaderBits() const;
  void FillInfo(QELImageInfo* info) const;
};

// The most bytes one image descriptor takes, and so the most a reader
// allocates for one buffer of a picture.
constexpr uint64_t kMaxImageBytes = 0x7FFF0000;

// Checks the sides of a file's picture: 1 .. QELImageMaxSide each.
inline bool SidesFit(uint64_t w, uint64_t h) {
  return w >= 1 && h >= 1 && w <= QELImageMaxSide && h <= QELImageMaxSide;
}

// A picture of at most this many bytes (4 a pixel) is read whatever its data
// can decode to, so a small file cut short keeps the rows it holds.
constexpr uint64_t kSmallPictureBytes = 4u << 20;

// A file cut short keeps the rows its bytes hold when they are at least
// this share (1 / kCutShare) of what its coding stores for the picture: a
// cut of a few bytes, or of most of the file, is no request for a buffer its
// bytes cannot fill, while a header that states a picture thousands of times
// its data is.
constexpr uint64_t kCutShare = 8;

// Whether a picture of w x h pixels can come from its data: `stored` units of
// it (bytes, pixels, blocks: what the coding counts) from `data` bytes of a
// coding that makes at most `most` units of `per` bytes. A small picture
// always can. The caller keeps stored x per and data x most below 2^64.
inline bool DataCanFill(uint64_t w, uint64_t h, uint64_t stored, uint64_t data, uint64_t most,
                        uint64_t per = 1) {
  return w * h * 4 <= kSmallPictureBytes || stored * per <= data * most;
}

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const char* name, std::vector<uint8_t>* bytes);
// Writes bytes to a new file; 0 or QELImageWriteError.
int32_t WriteWholeFile(const char* name, const std::vector<uint8_t>& bytes);
// Saves a file as its users expect of a replace: write(file) writes the
// whole file (0 or a kit error code) to a temporary of our own beside name,
// which is then put in name's place in one step (a link named is written
// through, the mode of the earlier file kept) or removed when anything
// failed, the earlier file keeping its bytes. A device is written in place.
// An existing name its user may not write is refused: QELImageWriteError.
int32_t SaveReplacing(const char* name, const std::function<int32_t(const char* file)>& write);

// Copies a picture into an image made by allocimage (and its alpha into an
// 8-bit alpha image when one is given). 0 or a kit error code.
int32_t DeliverPicture(const Picture& p, QELImage* image, QELImage* alpha);
// Takes an image descriptor as a picture for a saver: 1-, 4- and 8-bit images
// as indices with their palette, 24-bit as B, G, R words, 32-bit with alpha.
int32_t PictureFromImage(const QELImage* image, Picture* p);

// Mirrors a picture's rows (across) and turns their order (down), in place.
void FlipPicture(Picture* p, bool across, bool down);

// CMYK samples of a row (in place, 4 bytes a pixel) into B, G, R, 0 with
// libtiff's rule: (255 - k) x (255 - ink) / 255, truncated. Adobe's JPEG
// files store them inverted (255 is no ink).
void CmykToBgr(uint8_t* row, uint32_t width, bool inverted);

// Associated (premultiplied) colours of B, G, R, A words into unassociated
// ones: colour x 255 / alpha, rounded and at most 255; alpha 0 keeps its
// colour.
void Unpremultiply(uint8_t* bgra, size_t pixels);

// What a kit result means, for reports: "The file is damaged." and the like.
const char* StatusText(int32_t status);

// Little-endian helpers for the own-code formats.
inline uint32_t Le16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
inline void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

}  // namespace vexa::still
