// Decodes arbitrary bytes as BMP, PCX and TGA; a picture that decodes (whole
// or damaged) is delivered into descriptors of each depth, encoded again and
// must decode to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "media/still/codecs.h"

using namespace vexa::still;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void RoundTrip(const Picture& p, std::vector<uint8_t> (*encode)(const Picture&),
               int32_t (*decode)(const uint8_t*, size_t, Picture*, bool)) {
  const std::vector<uint8_t> bytes = encode(p);
  Picture q;
  Check(decode(bytes.data(), bytes.size(), &q, false) == 0);
  Check(q.width == p.width && q.height == p.height && q.indexed == p.indexed);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint8_t* a = p.indexed ? p.palette + p.Row(y)[x] * 4 : p.Row(y) + x * 4;
      const uint8_t* b = q.indexed ? q.palette + q.Row(y)[x] * 4 : q.Row(y) + x * 4;
      Check(std::memcmp(a, b, 3) == 0);
    }
}

std::vector<uint8_t> Tga(const Picture& p) {
  return EncodeTga(p, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Decoder = int32_t (*)(const uint8_t*, size_t, Picture*, bool);
  using Encoder = std::vector<uint8_t> (*)(const Picture&);
  const Decoder decoders[] = {DecodeBmp, DecodePcx, DecodeTga};
  const Encoder encoders[] = {EncodeBmp, EncodePcx, Tga};
  for (int k = 0; k < 3; ++k) {
    Picture header, p;
    if (decoders[k](data, size, &header, true) != 0) continue;
    if (uint64_t(header.width) * header.height > (1u << 20)) continue;  // keep runs fast
    // A damaged picture (the rows that decoded) is a picture like any other.
    const int32_t status = decoders[k](data, size, &p, false);
    if (status != 0 && status != QELImageDamaged) continue;
    Check(p.pixels.size() == size_t(p.width) * p.height * p.PixelBytes());
    for (uint32_t bits : {1u, 8u, 24u, 32u}) {
      QELImage image;
      if (allocimage(&image, p.width + 1, p.height, bits) != 0) continue;
      DeliverPicture(p, &image, nullptr);
      freeimage(&image);
    }
    RoundTrip(p, encoders[k], decoders[k]);
  }
  return 0;
}
