// TIFF through libtiff. Palette and 8-bit grey strip images are read line by
// line as indices; RGB and grey images of 8 or 16 bits per sample (with or
// without an extra alpha sample, in strips or tiles, interleaved or one plane
// per sample) are read block by block with their samples as stored, so an
// unassociated alpha stays unassociated and an associated one is turned into
// it; every other form goes through the library's RGBA reader.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "media/still/library_codecs.h"
#include "media/still/tiff_blocks.h"

namespace vexa::still {
namespace {

void Quiet() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

struct Tiff {
  TIFF* t;
  explicit Tiff(TIFF* t) : t(t) {}
  ~Tiff() {
    if (t) TIFFClose(t);
  }
};

// Opens a file for reading with no single allocation of libtiff's own
// larger than the largest image descriptor.
TIFF* OpenForReading(const char* name) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxImageBytes));
  TIFF* t = TIFFOpenExt(name, "r", options);
  TIFFOpenOptionsFree(options);
  return t;
}

// The blocks of the open file, as the bound on one block takes them.
TiffBlocks BlocksOf(TIFF* t, uint32_t w, uint32_t h, uint64_t bitsPerPixel, uint16_t compression,
                    bool wholeTiles) {
  TiffBlocks b;
  b.width = w, b.height = h, b.bitsPerPixel = bitsPerPixel, b.compression = compression;
  b.wholeTiles = wholeTiles;
  b.tiled = TIFFIsTiled(t);
  b.blockBytes = uint64_t(std::max<int64_t>(b.tiled ? TIFFTileSize64(t) : TIFFStripSize64(t), 0));
  uint32_t tileLength = 0;
  if (b.tiled) TIFFGetField(t, TIFFTAG_TILELENGTH, &tileLength);
  b.blockHeight = b.tiled ? tileLength : h;
  for (uint32_t i = 0, n = TIFFNumberOfStrips(t); i < n; ++i)
    b.largestByteCount = std::max(b.largestByteCount, TIFFGetStrileByteCount(t, i));
  const toff_t size = TIFFGetSizeProc(t)(TIFFClientdata(t));
  b.largestByteCount = std::min<uint64_t>(b.largestByteCount, size);
  return b;
}

// Rows read before a read failed count as a damaged picture; none as bad data.
int32_t Damage(uint64_t rowsRead) {
  return rowsRead ? QELImageDamaged : QELImageBadData;
}

int32_t ReadLines(TIFF* t, Picture* p, uint32_t bps) {
  const tmsize_t lineBytes = TIFFScanlineSize(t);
  if (lineBytes <= 0 || uint64_t(lineBytes) < (uint64_t(p->width) * bps + 7) / 8)
    return QELImageBadData;
  std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
  for (uint32_t y = 0; y < p->height; ++y) {
    if (TIFFReadScanline(t, line.data(), y, 0) < 0) return Damage(y);
    uint8_t* o = p->Row(y);
    for (uint32_t x = 0; x < p->width; ++x)
      o[x] = bps == 8   ? line[x]
             : bps == 4 ? ((x & 1) ? line[x / 2] & 15 : line[x / 2] >> 4)
                        : (line[x / 8] >> (7 - (x & 7))) & 1;
  }
  return 0;
}

// The direct forms: where each sample of a decoded block goes in the picture.
struct Samples {
  uint32_t bps, spp;        // bits per sample (8 or 16), samples per pixel
  uint32_t colour;          // colour samples: 3 (RGB) or 1 (grey)
  bool separate;            // one plane per sample
  uint32_t blockW, blockH;  // a tile, or a strip of the image's width
};

// 8 bits of a stored sample; 16-bit samples come in the machine's order.
uint8_t Sample8(const uint8_t* block, size_t index, uint32_t bps) {
  if (bps == 8) return block[index];
  uint16_t v;
  std::memcpy(&v, block + index * 2, 2);
  return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
}

// Copies one decoded block of plane `plane` (0 when interleaved) whose top-left
// pixel is (bx, by) into the picture.
void PlaceBlock(const Samples& s, const uint8_t* block, uint32_t plane, uint32_t bx, uint32_t by,
                Picture* p) {
  const uint32_t perPixel = s.separate ? 1 : s.spp;
  for (uint32_t y = 0; y < s.blockH && by + y < p->height; ++y) {
    uint8_t* o = p->Row(by + y);
    for (uint32_t x = 0; x < s.blockW && bx + x < p->width; ++x) {
      const size_t at = (size_t(y) * s.blockW + x) * perPixel;
      uint8_t* px = o + size_t(bx + x) * 4;
      for (uint32_t k = 0; k < perPixel; ++k) {
        const uint32_t sample = s.separate ? plane : k;
        const uint8_t v = Sample8(block, at + k, s.bps);
        if (sample < s.colour) {
          if (s.colour == 1)
            px[0] = px[1] = px[2] = v;
          else
            px[2 - sample] = v;  // R, G, B into B, G, R
        } else if (sample == s.colour && p->hasAlpha) {
          px[3] = v;
        }
      }
    }
  }
}

// A block that did not decode leaves its part of the picture black; with one
// plane per sample, so does every part that one of the planes did not reach,
// so that no pixel mixes decoded samples with missing ones. Damaged when some
// part decoded in every plane, bad data when none did.
int32_t ReadBlocks(TIFF* t, Picture* p, Samples s) {
  const bool tiled = TIFFIsTiled(t);
  uint32_t rowsPerStrip = p->height;
  if (tiled) {
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &s.blockW);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &s.blockH);
  } else {
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    s.blockW = p->width;
    s.blockH = rowsPerStrip < p->height ? rowsPerStrip : p->height;
  }
  if (s.blockW == 0 || s.blockH == 0) return QELImageBadData;
  // A tile is decoded only as far down as the picture reaches.
  const uint32_t rows = std::min(s.blockH, p->height);
  const uint64_t rowBytes = uint64_t(s.blockW) * (s.separate ? 1 : s.spp) * (s.bps / 8);
  const uint64_t need = rowBytes * rows;
  const tmsize_t wholeBlock = tiled ? TIFFTileSize(t) : TIFFStripSize(t);
  if (wholeBlock <= 0 || uint64_t(wholeBlock) < need) return QELImageBadData;
  const tmsize_t blockBytes = tiled ? tmsize_t(need) : wholeBlock;
  std::vector<uint8_t> block(static_cast<size_t>(blockBytes));
  const uint32_t planes = s.separate ? s.spp : 1;
  const uint32_t across = (p->width + s.blockW - 1) / s.blockW;
  const uint32_t down = (p->height + s.blockH - 1) / s.blockH;
  std::vector<uint32_t> planesRead(size_t(across) * down, 0);  // per block position
  for (uint32_t plane = 0; plane < planes; ++plane)
    for (uint32_t by = 0; by < p->height; by += s.blockH)
      for (uint32_t bx = 0; bx < p->width; bx += s.blockW) {
        const tmsize_t got =
            tiled ? TIFFReadEncodedTile(t, TIFFComputeTile(t, bx, by, 0, uint16_t(plane)),
                                        block.data(), blockBytes)
                  : TIFFReadEncodedStrip(t, TIFFComputeStrip(t, by, uint16_t(plane)), block.data(),
                                         blockBytes);
        if (got < 0) continue;
        if (uint64_t(got) < need) std::memset(block.data() + got, 0, size_t(need - uint64_t(got)));
        PlaceBlock(s, block.data(), plane, bx, by, p);
        ++planesRead[size_t(by / s.blockH) * across + bx / s.blockW];
      }
  size_t whole = 0;
  for (uint32_t i = 0; i < planesRead.size(); ++i) {
    if (planesRead[i] == planes) {
      ++whole;
      continue;
    }
    const uint32_t x0 = i % across * s.blockW, y0 = i / across * s.blockH;
    const uint32_t w = std::min(s.blockW, p->width - x0), h = std::min(s.blockH, p->height - y0);
    for (uint32_t y = y0; y < y0 + h; ++y)
      std::memset(p->Row(y) + size_t(x0) * 4, 0, size_t(w) * 4);
  }
  return whole == planesRead.size() ? 0 : Damage(whole);
}

// The library's RGBA reader, one strip or row of tiles at a time so that a
// band that fails is known: it stays black and the picture is damaged (bad
// data when no band decoded). Rows come top-down whatever the file's
// orientation.
int32_t ReadRgba(TIFF* t, Picture* p) {
  char message[1024];
  TIFFRGBAImage image;
  if (!TIFFRGBAImageOK(t, message) || !TIFFRGBAImageBegin(&image, t, 1, message))
    return QELImageBadData;
  image.req_orientation = ORIENTATION_TOPLEFT;
  uint32_t band = p->height;
  if (TIFFIsTiled(t))
    TIFFGetField(t, TIFFTAG_TILELENGTH, &band);
  else
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &band);
  band = band == 0 || band > p->height ? p->height : band;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
  const bool upsideDown = orientation == ORIENTATION_BOTLEFT ||
                          orientation == ORIENTATION_BOTRIGHT ||
                          orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
  const uint32_t w = p->width;
  std::vector<uint32_t> raster(size_t(w) * band);
  uint32_t bandsRead = 0, bands = 0;
  for (uint32_t row = 0; row < p->height; row += band, ++bands) {
    const uint32_t rows = std::min(band, p->height - row);
    image.row_offset = int(row);
    image.col_offset = 0;
    std::fill(raster.begin(), raster.end(), 0);
    if (!TIFFRGBAImageGet(&image, raster.data(), w, rows)) continue;
    ++bandsRead;
    const uint32_t top = upsideDown ? p->height - row - rows : row;
    for (uint32_t y = 0; y < rows; ++y) {
      uint8_t* o = p->Row(top + y);
      for (uint32_t x = 0; x < w; ++x, o += 4) {
        const uint32_t v = raster[size_t(y) * w + x];
        o[0] = uint8_t(TIFFGetB(v)), o[1] = uint8_t(TIFFGetG(v)), o[2] = uint8_t(TIFFGetR(v));
        o[3] = p->hasAlpha ? uint8_t(TIFFGetA(v)) : 0;
      }
    }
  }
  TIFFRGBAImageEnd(&image);
  return bandsRead == bands ? 0 : Damage(bandsRead);
}

}  // namespace

int32_t TiffRead(const char* name, Picture* p, bool headerOnly) {
  Quiet();
  if (!name) return QELImageNoFile;
  if (FILE* f = std::fopen(name, "rb"))
    std::fclose(f);
  else
    return QELImageNoFile;
  // The first directory as the Windows build reads it: every count within
  // the file.
  TiffBlocks directory;
  if (!ReadTiffBlocks(name, &directory) || !TiffPictureFits(directory)) return QELImageBadData;
  Tiff tif(OpenForReading(name));
  TIFF* t = tif.t;
  if (!t) return QELImageBadData;
  uint32_t w = 0, h = 0;
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG,
           compression = COMPRESSION_NONE, extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  if (!SidesFit(w, h)) return w && h ? QELImageTooLarge : QELImageBadData;
  const bool tiled = TIFFIsTiled(t);
  const bool strips = !tiled && planar == PLANARCONFIG_CONTIG;
  const bool palette =
      photometric == PHOTOMETRIC_PALETTE && spp == 1 && (bps == 1 || bps == 4 || bps == 8);
  const bool grey = (photometric == PHOTOMETRIC_MINISBLACK) && spp == 1 && bps == 8;
  const bool alpha = extraCount > 0 && extra &&
                     (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
  const uint32_t colour = photometric == PHOTOMETRIC_RGB ? 3 : 1;
  const bool direct = (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_MINISBLACK) &&
                      (bps == 8 || bps == 16) && spp >= colour && spp <= colour + extraCount &&
                      spp <= 8;
  // The direct reader decodes tiles only as far as the picture reaches.
  if (!TiffBlockFits(BlocksOf(t, w, h, uint64_t(bps) * (planar == PLANARCONFIG_SEPARATE ? 1 : spp),
                              compression, !(direct && tiled && !((palette || grey) && strips)))))
    return QELImageBadData;
  p->width = w, p->height = h;
  p->indexed = (palette || grey) && strips;
  p->hasAlpha = !p->indexed && alpha;
  p->depth = uint32_t(bps) * spp;
  p->compression = compression;
  if (palette && strips) {
    uint16_t *r, *g, *b;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) return QELImageBadData;
    p->colours = 1u << bps;
    for (uint32_t i = 0; i < p->colours; ++i)
      p->palette[i * 4] = uint8_t(b[i] >> 8), p->palette[i * 4 + 1] = uint8_t(g[i] >> 8),
                     p->palette[i * 4 + 2] = uint8_t(r[i] >> 8), p->palette[i * 4 + 3] = 0;
  } else if (grey && strips) {
    p->colours = 256;
    for (uint32_t i = 0; i < 256; ++i)
      std::memset(p->palette + i * 4, int(i), 3), p->palette[i * 4 + 3] = 0;
  }
  if (headerOnly) return 0;
  if (int32_t e = p->Allocate(w, h, p->indexed)) return e;
  // The orientation is followed on every path as the RGBA reader follows it.
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
  const TiffFlips flips = TiffOrientationFlips(orientation);
  if (p->indexed) {
    const int32_t status = ReadLines(t, p, bps);
    if (status != QELImageBadData) FlipPicture(p, flips.across, flips.down);
    return status;
  }
  const int32_t status =
      direct ? ReadBlocks(t, p, Samples{bps, spp, colour, planar == PLANARCONFIG_SEPARATE, 0, 0})
             : ReadRgba(t, p);
  if (direct && status != QELImageBadData) FlipPicture(p, flips.across, flips.down);
  // Both readers give associated alpha as stored; the graphics input's
  // filters take unassociated alpha.
  if (p->hasAlpha && extra[0] == EXTRASAMPLE_ASSOCALPHA && status != QELImageBadData)
    Unpremultiply(p->pixels.data(), size_t(w) * h);
  return status;
}

int32_t TiffWrite(const char* name, const Picture& p, bool lzw) {
  Quiet();
  Tiff tif(name ? TIFFOpen(name, "w") : nullptr);
  TIFF* t = tif.t;
  if (!t) return QELImageWriteError;
  const uint16_t spp = p.indexed ? 1 : p.hasAlpha ? 4 : 3;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.indexed ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  if (p.hasAlpha && !p.indexed) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (p.indexed) {
    uint16_t r[256], g[256], b[256];
    for (int i = 0; i < 256; ++i)
      r[i] = uint16_t(p.palette[i * 4 + 2] * 257), g[i] = uint16_t(p.palette[i * 4 + 1] * 257),
      b[i] = uint16_t(p.palette[i * 4] * 257);
    TIFFSetField(t, TIFFTAG_COLORMAP, r, g, b);
  }
  std::vector<uint8_t> line(size_t(p.width) * spp);
  for (uint32_t y = 0; y < p.height; ++y) {
    const uint8_t* s = p.Row(y);
    for (uint32_t x = 0; x < p.width; ++x) {
      if (p.indexed) {
        line[x] = s[x];
        continue;
      }
      line[x * spp] = s[x * 4 + 2], line[x * spp + 1] = s[x * 4 + 1], line[x * spp + 2] = s[x * 4];
      if (spp == 4) line[x * spp + 3] = s[x * 4 + 3];
    }
    if (TIFFWriteScanline(t, line.data(), y, 0) < 0) return QELImageWriteError;
  }
  return TIFFFlush(t) ? 0 : QELImageWriteError;
}

}  // namespace vexa::still
