// The strip and tile bound of TIFF files, and a reader of the few fields of
// a file's first directory that size its blocks.
#include "media/still/tiff_blocks.h"

#include <algorithm>
#include <cstdio>

#include "media/still/picture.h"

namespace vexa::still {
namespace {

struct File {
  FILE* f;
  explicit File(const char* name) : f(std::fopen(name, "rb")) {}
  ~File() {
    if (f) std::fclose(f);
  }
  bool Read(uint64_t at, uint8_t* to, size_t n) const {
#if defined(_WIN32)
    if (at > uint64_t(INT64_MAX) || _fseeki64(f, int64_t(at), SEEK_SET) != 0) return false;
#else
    if (at > uint64_t(INT64_MAX) || fseeko(f, off_t(at), SEEK_SET) != 0) return false;
#endif
    return std::fread(to, 1, n, f) == n;
  }
  uint64_t Size() const {
#if defined(_WIN32)
    if (_fseeki64(f, 0, SEEK_END) != 0) return 0;
    const int64_t end = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0) return 0;
    const int64_t end = ftello(f);
#endif
    return end > 0 ? uint64_t(end) : 0;
  }
};

struct Directory {
  const File& file;
  bool bigEndian, big;  // big: BigTIFF, with 8-byte counts and offsets

  uint64_t Number(const uint8_t* p, size_t n) const {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(p[bigEndian ? n - 1 - i : i]) << (8 * i);
    return v;
  }

  // Whether every value of an entry lies in the file: inline, or its bytes
  // within the file's size. Types libtiff does not know are skipped.
  bool ValuesInFile(const uint8_t* entry, uint64_t fileSize) const {
    static constexpr uint8_t kTypeBytes[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4,
                                               8, 4, 8, 4, 0, 0, 8, 8, 8};
    const uint64_t type = Number(entry + 2, 2);
    const uint64_t size = type < 19 ? kTypeBytes[type] : 0;
    const size_t word = big ? 8 : 4;
    const uint64_t count = Number(entry + 4, word);
    if (!size || count <= word / size) return true;
    const uint64_t at = Number(entry + 4 + word, word);
    return count <= fileSize / size && at <= fileSize - count * size;
  }

  // Values first .. first + n - 1 of an entry of unsigned integers (SHORT,
  // LONG or LONG8) whose values lie in the file, into out.
  bool Values(const uint8_t* entry, uint64_t first, size_t n, uint64_t* out) const {
    const uint32_t type = uint32_t(Number(entry + 2, 2));
    const size_t size = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
    const size_t word = big ? 8 : 4;
    const uint64_t count = Number(entry + 4, word);
    if (!size || first > count || n > count - first) return false;
    uint8_t chunk[4096];
    const uint8_t* from = entry + 4 + word + first * size;
    if (count * size > word) {
      if (n * size > sizeof chunk ||
          !file.Read(Number(entry + 4 + word, word) + first * size, chunk, n * size))
        return false;
      from = chunk;
    }
    for (size_t i = 0; i < n; ++i) out[i] = Number(from + i * size, size);
    return true;
  }

  // The first value of an entry of unsigned integers (BYTE, SHORT, LONG or
  // LONG8), inline or where the entry points; with all, the largest of its
  // values (every one of which must lie in the file).
  bool Value(const uint8_t* entry, uint64_t* value, bool all = false) const {
    const uint32_t type = uint32_t(Number(entry + 2, 2));
    const size_t size = type == 1 ? 1 : type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
    const size_t word = big ? 8 : 4;
    const uint64_t count = Number(entry + 4, word);
    // A BigTIFF count is 64 bits: bounded first, so count x size cannot wrap.
    if (!size || count == 0 || count > UINT64_MAX / 8) return false;
    const uint8_t* field = entry + 4 + word;
    const uint64_t n = all ? count : 1;
    *value = 0;
    if (count * size <= word) {
      for (uint64_t i = 0; i < n; ++i) *value = std::max(*value, Number(field + i * size, size));
      return true;
    }
    uint8_t chunk[4096];
    const uint64_t at = Number(field, word);
    for (uint64_t i = 0; i < n;) {
      const size_t take = size_t(std::min<uint64_t>(n - i, sizeof chunk / size));
      if (at > UINT64_MAX - i * size || !file.Read(at + i * size, chunk, take * size)) return false;
      for (size_t k = 0; k < take; ++k) *value = std::max(*value, Number(chunk + k * size, size));
      i += take;
    }
    return true;
  }
};

}  // namespace

uint64_t TiffLargestExpansion(uint32_t compression) {
  switch (compression) {
    case 1:  // none: a block is its bytes
      return 1;
    case 32773:  // PackBits: a run of 128 bytes in a header byte and one byte
      return 64;
    case 5:
      // LZW: a 12-bit code (the narrowest that reaches the code) names a
      // string of at most 3839 bytes: after a clear, each new entry is one
      // byte longer than the one before it at most, so entry e (from 258)
      // holds e - 256 bytes at most, and codes stop at 4095. 3839 bytes per
      // 1.5 bytes, rounded up.
      return 2560;
    case 8:
    case 32946:
      // Deflate: the longest match, 258 bytes, in one bit of length code and
      // one bit of distance code.
      return 1032;
    default:
      return 0;
  }
}

TiffFlips TiffOrientationFlips(uint32_t orientation) {
  TiffFlips f;
  f.across = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
  f.down = orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8;
  return f;
}

uint64_t TiffStoredBytes(const TiffBlocks& b, uint64_t across, uint64_t down) {
  if (b.subAcross == 1 && b.subDown == 1) return (across * b.bitsPerPixel + 7) / 8 * down;
  const uint64_t unit = uint64_t(b.subAcross) * b.subDown + 2;
  const uint64_t blocksAcross = (across + b.subAcross - 1) / b.subAcross;
  return (blocksAcross * unit * b.bitsPerSample + 7) / 8 * ((down + b.subDown - 1) / b.subDown);
}

bool TiffPictureFits(const TiffBlocks& b) {
  if (!SidesFit(b.width, b.height) || b.bitsPerPixel > UINT32_MAX) return true;
  const uint64_t w = b.width, h = b.height;
  switch (b.compression) {
    case 2:
    case 3:
    case 4:  // CCITT: a row costs at least one bit (a white row of one code)
      return DataCanFill(w, h, h, b.heldBytes, 8);
    case 7:  // JPEG: a block costs at least one bit of a Huffman code
      return DataCanFill(w, h, (w + 7) / 8 * ((h + 7) / 8), b.heldBytes, 8);
    case 34925:  // LZMA: a match of 273 bytes takes more than a quarter bit
    case 50000:  // ZSTD: a block of 128 KiB of one byte takes 4 bytes
      return DataCanFill(w, h, TiffStoredBytes(b, w, h) * b.planes, b.heldBytes, 32768);
    default:
      break;
  }
  const uint64_t expansion = b.compression == 1 ? kCutShare : TiffLargestExpansion(b.compression);
  if (!expansion) return true;
  return DataCanFill(w, h, TiffStoredBytes(b, w, h) * b.planes, b.heldBytes, expansion);
}

bool TiffBlockFits(const TiffBlocks& b) {
  constexpr uint64_t kSmallBlockBytes = kSmallPictureBytes;
  // Sides and pixels in range keep the picture's bytes below 2^59.
  if (!SidesFit(b.width, b.height) || b.bitsPerPixel > UINT32_MAX) return false;
  if (b.blockBytes == 0 || b.blockBytes > kMaxImageBytes) return false;
  if (const uint64_t expansion = TiffLargestExpansion(b.compression))
    return b.largestByteCount >= (b.blockBytes + expansion - 1) / expansion;
  const uint64_t across = b.tiled ? (uint64_t(b.width) + 15) / 16 * 16 : b.width;
  const uint64_t down = b.tiled ? (uint64_t(b.height) + 15) / 16 * 16 : b.height;
  const uint64_t picture = (across * b.bitsPerPixel + 7) / 8 * down;
  const uint64_t most = std::max(picture, kSmallBlockBytes);
  if (!b.tiled || b.blockHeight == 0) return b.blockBytes <= most;
  // Writers use large fixed tiles whatever the picture (17 x 33 pixels in
  // tiles of 8192 x 8192): what is read of a tile is bounded by the picture.
  constexpr uint64_t kWholeTileBytes = uint64_t(64) << 20;
  const uint64_t read = b.blockBytes / b.blockHeight * std::min<uint64_t>(b.blockHeight, b.height);
  return read <= most && (!b.wholeTiles || b.blockBytes <= std::max(most, kWholeTileBytes));
}

bool ReadTiffBlocks(const char* name, TiffBlocks* out) {
  const File file(name);
  uint8_t head[16];
  if (!file.f || !file.Read(0, head, 8)) return false;
  const bool bigEndian = head[0] == 'M';
  if (head[0] != head[1] || (head[0] != 'I' && head[0] != 'M')) return false;
  Directory d{file, bigEndian, false};
  const uint64_t version = d.Number(head + 2, 2);
  uint64_t at;
  if (version == 42) {
    at = d.Number(head + 4, 4);
  } else if (version == 43 && file.Read(8, head + 8, 8) && d.Number(head + 4, 2) == 8) {
    d.big = true;
    at = d.Number(head + 8, 8);
  } else {
    return false;
  }
  const size_t word = d.big ? 8 : 4, entryBytes = d.big ? 20 : 12;
  uint8_t countBytes[8];
  if (!file.Read(at, countBytes, d.big ? 8 : 2)) return false;
  const uint64_t entries = d.Number(countBytes, d.big ? 8 : 2);
  if (entries == 0 || entries > 65535) return false;
  uint64_t width = 0, height = 0, bits = 1, samples = 1, planar = 1, rows = UINT32_MAX;
  uint64_t tileWidth = 0, tileLength = 0, compression = 1, largestCount = 0, orientation = 1;
  uint64_t photometric = 0, subsampling[2] = {2, 2};  // the subsampling's default is 2 x 2
  const struct {
    uint16_t tag;
    uint64_t* value;
    bool all;  // the largest of the values, else the first
  } fields[] = {{256, &width, false},       {257, &height, false},      {258, &bits, false},
                {259, &compression, false}, {262, &photometric, false}, {274, &orientation, false},
                {277, &samples, false},     {278, &rows, false},        {279, &largestCount, true},
                {284, &planar, false},      {322, &tileWidth, false},   {323, &tileLength, false},
                {325, &largestCount, true}};
  bool tiled = false;
  uint8_t offsets[20] = {}, counts[20] = {};  // the blocks' entries
  const uint64_t fileSize = file.Size();
  at += d.big ? 8 : 2;
  for (uint64_t i = 0; i < entries; ++i, at += entryBytes) {
    uint8_t entry[20];
    if (!file.Read(at, entry, 4 + 2 * word)) return false;
    // Every count is bounded by the file: no entry (an XMP packet of 2^31
    // bytes in a small file) may claim more than the file holds.
    if (!d.ValuesInFile(entry, fileSize)) return false;
    const uint64_t tag = d.Number(entry, 2);
    for (const auto& f : fields)
      if (f.tag == tag && !d.Value(entry, f.value, f.all)) return false;
    if (tag == 530 && !d.Values(entry, 0, 2, subsampling)) return false;
    tiled = tiled || tag == 322 || tag == 323;
    if (tag == 273 || tag == 324) std::copy(entry, entry + 4 + 2 * word, offsets);
    if (tag == 279 || tag == 325) std::copy(entry, entry + 4 + 2 * word, counts);
  }
  // The bytes of the blocks that lie in the file (without a count for each,
  // which libtiff estimates, at most the file).
  const uint64_t blocks = d.Number(offsets + 4, word);
  const bool counted = d.Number(counts + 4, word) == blocks;
  uint64_t held = counted ? 0 : fileSize;
  for (uint64_t i = 0; counted && i < blocks;) {
    uint64_t at[512], n[512];
    const size_t take = size_t(std::min<uint64_t>(blocks - i, 512));
    if (!d.Values(offsets, i, take, at) || !d.Values(counts, i, take, n)) return false;
    for (size_t k = 0; k < take; ++k)
      held += at[k] < fileSize ? std::min(n[k], fileSize - at[k]) : 0;
    i += take;
  }
  // libtiff's own widths: 32 bits for sides, 16 for sample counts and sizes.
  if (width == 0 || height == 0 || std::max({width, height, tileWidth, tileLength}) > UINT32_MAX ||
      std::max({bits, samples, compression}) > UINT16_MAX)
    return false;
  out->width = uint32_t(width), out->height = uint32_t(height), out->tiled = tiled;
  out->compression = uint32_t(compression);
  out->orientation = uint32_t(std::min<uint64_t>(orientation, UINT32_MAX));
  out->largestByteCount = std::min(largestCount, fileSize);
  out->heldBytes = std::min(held, fileSize);
  out->planes = planar == 2 ? uint32_t(samples) : 1;
  out->bitsPerPixel = bits * (planar == 2 ? 1 : samples);
  out->bitsPerSample = bits;
  // Subsampled YCbCr samples stored together, as libtiff sizes them (its
  // factors are 1, 2 or 4; JPEG strips keep their own layout).
  auto factor = [](uint64_t f) { return f == 1 || f == 2 || f == 4 ? uint32_t(f) : 0u; };
  if (photometric == 6 && planar != 2 && samples == 3 && compression != 7 &&
      factor(subsampling[0]) && factor(subsampling[1]))
    out->subAcross = factor(subsampling[0]), out->subDown = factor(subsampling[1]);
  const uint64_t blockW = tiled ? tileWidth : width;
  const uint64_t blockH = tiled ? tileLength : std::min(rows, height);
  // Below 2^32 x 2^32 bits a row, and so below 2^61 bytes; times the rows
  // only while it fits.
  const uint64_t rowBytes = TiffStoredBytes(*out, blockW, out->subDown);
  const uint64_t bands = (blockH + out->subDown - 1) / out->subDown;
  out->blockBytes = rowBytes && bands > UINT64_MAX / rowBytes ? UINT64_MAX : rowBytes * bands;
  out->blockHeight = blockH;
  return true;
}

}  // namespace vexa::still
