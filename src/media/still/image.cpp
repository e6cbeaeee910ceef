// The image descriptor: allocation, release, and the moves between a
// descriptor and the decoded picture form.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/memory.h"
#include "media/still/picture.h"
#include "platform/file_output.h"
#include "platform/written_stream.h"

namespace vexa::still {
namespace {

// Sets the largest side that allocimage creates and that DescriptorUsable accepts.
constexpr uint32_t kMaxAllocSide = 16384;

bool ValidBits(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// Rows are padded to a multiple of 4 bytes. A width of 5 at 24 bits gives (120 + 31) / 32 * 4 = 16
// bytes.
uint64_t RowBytes(uint64_t width, uint32_t bits) {
  return (width * bits + 31) / 32 * 4;
}

// Descriptor rows are stored bottom-up, so top-down row y sits at stored row height - 1 - y. With
// a height of 10, row 0 is stored row 9.
uint8_t* TopRow(const QELImage* image, uint32_t y) {
  return image->pixels + size_t(image->height - 1 - y) * image->pitch;
}

// Checked before any write into a caller's descriptor. The pitch must cover at least one padded
// row of the stated width and bits.
bool DescriptorUsable(const QELImage* image) {
  return image && image->pixels && image->palette && ValidBits(image->bits) && image->width >= 1 &&
         image->height >= 1 && image->width <= kMaxAllocSide && image->height <= kMaxAllocSide &&
         image->pitch >= RowBytes(image->width, image->bits);
}

// Fills an even grey ramp. At 4 bits n is 16 and the step is 255 / 15 = 17. At 1 bit the entries
// are 0 and 255. At 24 and 32 bits all 256 entries are filled.
void GreyPalette(uint8_t* palette, uint32_t bits) {
  const uint32_t n = bits >= 8 ? 256 : 1u << bits;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t v = uint8_t(n == 1 ? 0 : i * 255 / (n - 1));
    palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = v;
    palette[i * 4 + 3] = 0;
  }
}

}  // namespace

// Mirrors the picture in place. Across swaps pixel l with pixel width-1-l in every row, leaving
// the middle pixel of an odd width where it is. Down swaps whole rows. A pixel buffer shorter than
// the stated size leaves the picture untouched.
void FlipPicture(Picture* p, bool across, bool down) {
  const size_t bytes = p->PixelBytes(), rowBytes = size_t(p->width) * bytes;
  if (p->pixels.size() < rowBytes * p->height) return;
  if (across)
    for (uint32_t y = 0; y < p->height; ++y) {
      uint8_t* r = p->Row(y);
      for (size_t l = 0, q = p->width - 1; l < q; ++l, --q)
        std::swap_ranges(r + l * bytes, r + (l + 1) * bytes, r + q * bytes);
    }
  if (down)
    for (uint32_t t = 0, b = p->height - 1; t < b; ++t, --b)
      std::swap_ranges(p->Row(t), p->Row(t) + rowBytes, p->Row(b));
}

// Works in place on 4-byte pixels. Values that are not inverted are first turned into 255 - value,
// then each channel is scaled by K. All zeros that are not inverted become 255,255,255, which is
// white. The fourth byte ends as 0.
void CmykToBgr(uint8_t* row, uint32_t width, bool inverted) {
  for (uint32_t x = 0; x < width; ++x, row += 4) {
    uint32_t c = row[0], m = row[1], y = row[2], k = row[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    row[0] = uint8_t(y * k / 255);
    row[1] = uint8_t(m * k / 255);
    row[2] = uint8_t(c * k / 255);
    row[3] = 0;
  }
}

// Divides each colour by alpha with rounding and caps it at 255. With a of 128 and a value of 64
// this gives (16320 + 64) / 128 = 128. Alpha 0 and 255 are left as they are.
void Unpremultiply(uint8_t* bgra, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, bgra += 4) {
    const uint32_t a = bgra[3];
    if (a == 0 || a == 255) continue;
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = (bgra[k] * 255u + a / 2) / a;
      bgra[k] = uint8_t(v < 255 ? v : 255);
    }
  }
}

// Any status not listed falls to the general damaged-or-not-a-picture text.
const char* StatusText(int32_t status) {
  switch (status) {
    case 0:
      return "The picture was read.";
    case QELImageNoFile:
      return "The file could not be opened.";
    case QELImageTooLarge:
      return "The picture is too large.";
    case QELImageNoMemory:
      return "Out of memory.";
    case QELImageUnsupported:
      return "This kind of picture is not supported.";
    case QELImageBadDescriptor:
      return "The image descriptor is not usable.";
    case QELImageDamaged:
      return "The file is damaged or ends early.";
    default:
      return "The file is damaged or not a picture.";
  }
}

// Zero-fills a buffer of width * height * PixelBytes. When the allocation fails, width, height and
// indexed have already been set.
int32_t Picture::Allocate(uint32_t w, uint32_t h, bool asIndexed) {
  if (!SidesFit(w, h)) return QELImageTooLarge;
  width = w;
  height = h;
  indexed = asIndexed;
  try {
    pixels.assign(size_t(w) * h * PixelBytes(), 0);
  } catch (const std::bad_alloc&) {
    return QELImageNoMemory;
  }
  return 0;
}

// Picks the smallest of 1, 4 or 8 bits that holds both the highest index used and the top palette
// index, and is not below depth. With 2 colours, depth 1 and pixels of 0 and 1 it gives 1.
uint32_t Picture::LoaderBits() const {
  if (!indexed) return 24;
  uint32_t top = colours ? colours - 1 : 0;
  for (uint8_t v : pixels) top = v > top ? v : top;
  if (top < 2 && depth <= 1) return 1;
  if (top < 16 && depth <= 4) return 4;
  return 8;
}

void Picture::FillInfo(QELImageInfo* info) const {
  info->width = width;
  info->height = height;
  // The bits come from depth alone here, not from the pixels as in LoaderBits.
  info->bits = indexed ? (depth <= 1 ? 1 : depth <= 4 ? 4 : 8) : 24;
  info->depth = depth;
  info->colours = indexed ? colours : 0;
  info->hasAlpha = hasAlpha;
  info->imageCount = imageCount;
  info->compression = compression;
}

// Reads in 64 KiB chunks and fails on files larger than 2^31 bytes. The file is closed by
// unique_ptr on every path.
bool ReadWholeFile(const char* name, std::vector<uint8_t>* bytes) {
  if (!name) return false;
  // Closed however the read ends, a growth that runs out of memory included.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(name, "rb"), std::fclose);
  if (!f) return false;
  bytes->clear();
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
    if (bytes->size() + got > (size_t(1) << 31)) return false;
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  // The loop ends on either end-of-file or an error, and ferror tells the two apart.
  return !std::ferror(f.get());
}

int32_t WriteWholeFile(const char* name, const std::vector<uint8_t>& bytes) {
  if (!name) return QELImageWriteError;
  FILE* f = std::fopen(name, "wb");
  if (!f) return QELImageWriteError;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close result counts, because data still buffered can fail to write at close.
  return (plat::CloseWrittenStream(f) && ok) ? 0 : QELImageWriteError;
}

// Writes to a temporary file beside the target and replaces the target only on success, so a
// failed write leaves the old file in place. A device is written directly.
int32_t SaveReplacing(const char* name, const std::function<int32_t(const char* file)>& write) {
  if (!name || !*name || !plat::FileMayWrite(name)) return QELImageWriteError;
  if (plat::FileIsDevice(name)) return write(name);
  std::string temporary;
  plat::File* made = plat::FileCreateBeside(name, &temporary);
  if (!made) return QELImageWriteError;
  plat::FileClose(made);  // each format's writer opens it by name
  // Removed should the process be interrupted while it is ours.
  plat::RemoveOnInterrupt(temporary.c_str());
  int32_t status;
  try {
    status = write(temporary.c_str());
  } catch (...) {
    plat::FileDelete(temporary.c_str());
    plat::KeepOnInterrupt(temporary.c_str());
    throw;
  }
  if (status == 0 && !plat::FileReplace(temporary.c_str(), name)) status = QELImageWriteError;
  if (status != 0) plat::FileDelete(temporary.c_str());
  // The temporary file is no longer removed on interrupt, whether it was renamed or deleted.
  plat::KeepOnInterrupt(temporary.c_str());
  return status;
}

// Copies the picture into the caller's bottom-up descriptor, clipped to the smaller width and the
// smaller height. A target of 8 bits or fewer needs an indexed picture whose indices all fit in
// those bits.
int32_t DeliverPicture(const Picture& p, QELImage* image, QELImage* alpha) {
  if (!DescriptorUsable(image)) return QELImageBadDescriptor;
  if (alpha && alpha->pixels && (!DescriptorUsable(alpha) || alpha->bits != 8))
    return QELImageBadDescriptor;
  const uint32_t bits = image->bits;
  if (bits <= 8) {
    if (!p.indexed) return QELImageUnsupported;
    for (uint8_t v : p.pixels)
      if (bits < 8 && v >= (1u << bits)) return QELImageUnsupported;
    std::memcpy(image->palette, p.palette, 256 * 4);
    // A colour count of 0 is reported as the full count for the bits.
    image->colours = p.colours ? p.colours : 1u << bits;
  }
  const uint32_t w = p.width < image->width ? p.width : image->width;
  const uint32_t h = p.height < image->height ? p.height : image->height;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = p.Row(y);
    uint8_t* d = TopRow(image, y);
    for (uint32_t x = 0; x < w; ++x) {
      // For indexed pixels the colour comes from the palette entry; otherwise it is the pixel's
      // own 4 bytes.
      const uint8_t* c = p.indexed ? p.palette + s[x] * 4 : s + x * 4;
      // Indexed pictures always give opaque alpha.
      const uint8_t a = p.hasAlpha ? (p.indexed ? 255 : c[3]) : 255;
      switch (bits) {
        case 32:
          d[x * 4] = c[0], d[x * 4 + 1] = c[1], d[x * 4 + 2] = c[2], d[x * 4 + 3] = a;
          break;
        case 24:
          d[x * 3] = c[0], d[x * 3 + 1] = c[1], d[x * 3 + 2] = c[2];
          break;
        case 8:
          d[x] = s[x];
          break;
        case 4:
          // Even x goes in the high nibble and odd x in the low nibble, keeping the other nibble.
          // With x of 3 the low nibble of byte 1 is written.
          d[x / 2] = uint8_t((x & 1) ? (d[x / 2] & 0xF0) | s[x] : (d[x / 2] & 0x0F) | (s[x] << 4));
          break;
        default: {
          // The first pixel is the most significant bit, and any nonzero index sets the bit.
          const uint8_t m = uint8_t(0x80 >> (x & 7));
          d[x / 8] = uint8_t(s[x] ? d[x / 8] | m : d[x / 8] & ~m);
        }
      }
    }
    // The alpha plane is optional. Rows beyond its height are skipped, and every value is 255
    // unless the picture is colour with alpha.
    if (alpha && alpha->pixels && y < alpha->height) {
      uint8_t* ad = TopRow(alpha, y);
      const uint32_t aw = w < alpha->width ? w : alpha->width;
      for (uint32_t x = 0; x < aw; ++x) ad[x] = (p.hasAlpha && !p.indexed) ? s[x * 4 + 3] : 255;
    }
  }
  return 0;
}

// Builds a top-down picture from a descriptor. 24-bit pixels widen to 4 bytes with a fourth byte
// of 0. 1-bit and 4-bit pixels unpack to one index per byte. Depth equals the descriptor's bits.
int32_t PictureFromImage(const QELImage* image, Picture* p) {
  if (!DescriptorUsable(image)) return QELImageBadDescriptor;
  const uint32_t bits = image->bits;
  p->width = image->width;
  p->height = image->height;
  p->indexed = bits <= 8;
  p->hasAlpha = bits == 32;
  p->depth = bits;
  // The descriptor's colour count is used when it is 1 to 256. Otherwise the full count for the
  // bits is used.
  p->colours = bits <= 8
                   ? (image->colours && image->colours <= 256 ? image->colours
                                                              : (bits == 8 ? 256 : 1u << bits))
                   : 0;
  std::memcpy(p->palette, image->palette, 256 * 4);
  p->pixels.assign(size_t(p->width) * p->height * p->PixelBytes(), 0);
  for (uint32_t y = 0; y < p->height; ++y) {
    const uint8_t* s = TopRow(image, y);
    uint8_t* d = p->Row(y);
    for (uint32_t x = 0; x < p->width; ++x) {
      switch (bits) {
        case 32:
          std::memcpy(d + x * 4, s + x * 4, 4);
          break;
        case 24:
          d[x * 4] = s[x * 3], d[x * 4 + 1] = s[x * 3 + 1], d[x * 4 + 2] = s[x * 3 + 2];
          d[x * 4 + 3] = 0;
          break;
        case 8:
          d[x] = s[x];
          break;
        case 4:
          d[x] = (x & 1) ? s[x / 2] & 15 : s[x / 2] >> 4;
          break;
        default:
          d[x] = (s[x / 8] >> (7 - (x & 7))) & 1;
      }
    }
  }
  return 0;
}

}  // namespace vexa::still

using namespace vexa::still;

// Zeroes the descriptor first, so every failure leaves it empty. One block holds 1024 palette
// bytes (256 entries of 4) and then the pixels. At 16384 by 16384 and 32 bits the pitch is 65536,
// for a total of 1024 + 2^30 bytes.
extern "C" int32_t VEXA_WINAPI allocimage(QELImage* image, uint32_t width, uint32_t height,
                                          uint32_t bits) {
  if (!image) return QELImageBadDescriptor;
  std::memset(image, 0, sizeof *image);
  if (!ValidBits(bits)) return QELImageUnsupported;
  if (width == 0 || height == 0 || width > kMaxAllocSide || height > kMaxAllocSide)
    return QELImageTooLarge;
  const uint64_t pitch = RowBytes(width, bits);
  const uint64_t total = 1024 + pitch * height;
  if (total > kMaxImageBytes) return QELImageTooLarge;
  auto* block = static_cast<uint8_t*>(utilmalloc(uint32_t(total)));
  if (!block) return QELImageNoMemory;
  std::memset(block, 0, size_t(total));
  image->block = block;
  image->palette = block;
  image->pixels = block + 1024;
  image->width = width;
  image->height = height;
  image->bits = bits;
  image->pitch = uint32_t(pitch);
  // The counts are 2, 16 or 256 for 1, 4 or 8 bits, and 0 above that.
  image->colours = bits <= 8 ? 1u << bits : 0;
  GreyPalette(image->palette, bits);
  return 0;
}

// Frees the single block holding both the palette and the pixels, then zeroes the descriptor.
extern "C" void VEXA_WINAPI freeimage(QELImage* image) {
  if (!image) return;
  utilfree(image->block);
  std::memset(image, 0, sizeof *image);
}
