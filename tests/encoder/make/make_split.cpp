// The reference planes of a picture, split as the compressor splits it.
#include <cstring>

#include "encoder/make/internal.h"
#include "make_fixture.h"

namespace maketest {

Planes Split(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t height) {
  // Planes are padded to multiples of 8, and chroma is half the size rounded up, then padded, so
  // 37 x 23 gives 40 x 24 luma and 24 x 16 chroma.
  const uint32_t pw = (width + 7) & ~7u, ph = (height + 7) & ~7u;
  const uint32_t cw = (((width + 1) / 2) + 7) & ~7u, chh = (((height + 1) / 2) + 7) & ~7u;
  std::vector<uint8_t> y(pw * ph), a(pw * ph), cr(cw * chh), cb(cw * chh);
  // The pitch is width * 4, so rows are read top-down.
  VexaMakeSplitPlanes(bgra.data(), static_cast<int32_t>(width * 4), width, height, pw, ph, cw, chh,
                      y.data(), cr.data(), cb.data(), a.data());
  // Drops the padding by copying w bytes of each row from the padded pitch.
  auto crop = [](const std::vector<uint8_t>& p, uint32_t pitch, uint32_t w, uint32_t h) {
    std::vector<uint8_t> v(static_cast<size_t>(w) * h);
    for (uint32_t r = 0; r < h; ++r)
      std::memcpy(&v[static_cast<size_t>(r) * w], &p[static_cast<size_t>(r) * pitch], w);
    return v;
  };
  Planes out;
  out.y = crop(y, pw, width, height);
  out.alpha = crop(a, pw, width, height);
  out.cr = crop(cr, cw, (width + 1) / 2, (height + 1) / 2);
  out.cb = crop(cb, cw, (width + 1) / 2, (height + 1) / 2);
  return out;
}

}  // namespace maketest
