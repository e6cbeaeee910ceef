/*
 * Builds small image files byte by byte in BMP, PCX, TGA, JPEG, PNG, GIF and TIFF form.
 * HostileStills lists them, each with an extension, a description and a code: 0 for the
 * well-formed files, kBad or kLarge for the rest. Most of the other files declare large pictures
 * but hold a few bytes of data, or give lengths, counts and offsets reaching past the file.
 * Per-format writers build headers from the endian helpers. PNG chunks carry a CRC-32 and zlib
 * streams an Adler-32, both computed over the real bytes.
 */
#include "still_hostile.h"

#include <cstring>

#include "qelutil.h"

namespace vexatest {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian, low byte first; Le32 writes the low half first.
void Le16(Bytes& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void Le32(Bytes& o, uint32_t v) {
  Le16(o, v & 0xFFFF);
  Le16(o, v >> 16);
}
// Big-endian, high byte first, as JPEG and PNG fields need.
void Be16(Bytes& o, uint32_t v) {
  o.push_back(uint8_t(v >> 8));
  o.push_back(uint8_t(v));
}
void Be32(Bytes& o, uint32_t v) {
  Be16(o, v >> 16);
  Be16(o, v & 0xFFFF);
}
void Fill(Bytes& o, size_t n, uint8_t v) {
  o.insert(o.end(), n, v);
}

// BMP: the 40-byte header, a grey palette for 8 bits, the data.
Bytes Bmp(int32_t w, int32_t h, uint32_t bits, uint32_t compression, const Bytes& data) {
  // 8 bits get 256 palette entries of 4 bytes, and compression 3 (bit fields) gets three 4-byte
  // masks. Data thus starts at 1078 for 8 bits, 66 for bit fields, and 54 otherwise.
  const uint32_t palette = bits == 8 ? 1024 : 0, masks = compression == 3 ? 12 : 0;
  const uint32_t offBits = 54 + palette + masks;
  Bytes o = {'B', 'M'};
  // The file size covers headers, palette, masks and data.
  Le32(o, offBits + uint32_t(data.size()));
  Le32(o, 0);
  Le32(o, offBits);
  Le32(o, 40);
  Le32(o, uint32_t(w));
  Le32(o, uint32_t(h));
  Le16(o, 1);
  Le16(o, bits);
  Le32(o, compression);
  Le32(o, uint32_t(data.size()));
  Le32(o, 2835);
  Le32(o, 2835);
  Le32(o, 0);
  Le32(o, 0);
  // Red, green and blue masks of 8 bits each.
  if (masks) Le32(o, 0xFF0000), Le32(o, 0xFF00), Le32(o, 0xFF);
  // Grey palette: entry i holds i in blue, green and red, then a zero byte.
  for (uint32_t i = 0; i < palette / 4; ++i) Fill(o, 3, uint8_t(i)), o.push_back(0);
  o.insert(o.end(), data.begin(), data.end());
  return o;
}

// PCX: 8 bits a plane, run-length coded or not.
Bytes Pcx(uint32_t w, uint32_t h, uint32_t planes, bool coded, const Bytes& data) {
  Bytes o(128, 0);
  o[0] = 0x0A, o[1] = 5, o[2] = coded ? 1 : 0, o[3] = 8;
  // The maximum x and y are stored as w - 1 and h - 1, so a width of 65536 still fits 16 bits.
  o[8] = uint8_t(w - 1), o[9] = uint8_t((w - 1) >> 8);
  o[10] = uint8_t(h - 1), o[11] = uint8_t((h - 1) >> 8);
  o[65] = uint8_t(planes);
  o[66] = uint8_t(w), o[67] = uint8_t(w >> 8);
  o[68] = 1;
  o.insert(o.end(), data.begin(), data.end());
  return o;
}

Bytes Tga(uint32_t type, uint32_t w, uint32_t h, uint32_t depth, const Bytes& data,
          uint32_t mapLength = 0) {
  // No image ID. A colour map is flagged only when mapLength is nonzero, and then uses 24-bit
  // entries.
  Bytes o = {0, uint8_t(mapLength ? 1 : 0), uint8_t(type)};
  Le16(o, 0);
  Le16(o, mapLength);
  o.push_back(mapLength ? 24 : 0);
  Le32(o, 0);
  Le16(o, w);
  Le16(o, h);
  o.push_back(uint8_t(depth));
  // 32-bit pixels declare 8 alpha bits in the descriptor byte.
  o.push_back(depth == 32 ? 8 : 0);
  o.insert(o.end(), data.begin(), data.end());
  return o;
}

void Segment(Bytes& o, uint8_t marker, const Bytes& body) {
  o.push_back(0xFF);
  o.push_back(marker);
  // The length counts its own two bytes plus the body, not the marker.
  Be16(o, uint32_t(body.size() + 2));
  o.insert(o.end(), body.begin(), body.end());
}

// Bitwise reflected CRC-32, as PNG uses. 0u - (c & 1) is all ones only when the low bit is set, so
// the polynomial is applied only then.
uint32_t Crc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A chunk; `length` states a size other than the data's when not ~0.
void Chunk(Bytes& o, const char* type, const Bytes& data, uint32_t length = ~0u) {
  // An overriding length lets the declared size disagree with the data, while the CRC still covers
  // the real type and data.
  Be32(o, length == ~0u ? uint32_t(data.size()) : length);
  const size_t at = o.size();
  o.insert(o.end(), type, type + 4);
  o.insert(o.end(), data.begin(), data.end());
  Be32(o, Crc(o.data() + at, o.size() - at));
}

Bytes Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type) {
  Bytes d;
  Be32(d, w);
  Be32(d, h);
  d.push_back(depth);
  d.push_back(type);
  // Compression, filter and interlace methods are all 0.
  Fill(d, 3, 0);
  return d;
}

// A zlib stream of one stored block.
Bytes Stored(const Bytes& raw) {
  // A zlib header with a valid check, then a stored block flagged final.
  Bytes z = {0x78, 0x01, 1};
  Le16(z, uint32_t(raw.size()));
  // NLEN is LEN's ones' complement. One stored block holds at most 65535 bytes.
  Le16(z, uint32_t(~raw.size() & 0xFFFF));
  z.insert(z.end(), raw.begin(), raw.end());
  uint32_t a = 1, b = 0;
  // Adler-32 of the raw bytes, written big-endian after the block.
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  Be32(z, b << 16 | a);
  return z;
}

Bytes Png(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, const Bytes& before,
          const Bytes& idat) {
  Bytes o = {137, 80, 78, 71, 13, 10, 26, 10};
  Chunk(o, "IHDR", Ihdr(w, h, depth, type));
  // `before` holds finished chunks placed between IHDR and IDAT.
  o.insert(o.end(), before.begin(), before.end());
  Chunk(o, "IDAT", idat);
  Chunk(o, "IEND", {});
  return o;
}

// GIF: a screen with a 4-entry table, then images of codes.
Bytes GifHead(uint32_t sw, uint32_t sh, uint32_t tableBits = 1) {
  Bytes o = {'G', 'I', 'F', '8', '9', 'a'};
  Le16(o, sw);
  Le16(o, sh);
  // Sets the global table flag with 2^tableBits entries, e.g. 2 gives 4 and 8 gives 256.
  o.push_back(uint8_t(0x80 | (tableBits - 1)));
  o.push_back(0);
  o.push_back(0);
  return o;
}
void GifTable(Bytes& o, uint32_t entries) {
  // Grey steps of 80: 0, 80, 160, 240 for four entries.
  for (uint32_t i = 0; i < entries; ++i) Fill(o, 3, uint8_t(i * 80));
}
// An image of w x h whose code data is `codes`, in sub-blocks.
void GifImage(Bytes& o, uint32_t w, uint32_t h, const Bytes& codes) {
  o.push_back(0x2C);
  Le32(o, 0);
  Le16(o, w);
  Le16(o, h);
  // No local colour table, not interlaced.
  o.push_back(0);
  o.push_back(2);  // minimum code size
  // Code data goes out in sub-blocks of at most 255 bytes, each led by its length. A zero-length
  // block ends the image.
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t n = codes.size() - at < 255 ? codes.size() - at : 255;
    o.push_back(uint8_t(n));
    o.insert(o.end(), codes.begin() + long(at), codes.begin() + long(at + n));
  }
  o.push_back(0);
}
// Codes of 3 bits for `pixels` pixels of index 0: a clear before each, so
// the code width stays 3, and the end code.
Bytes GifFlatCodes(uint32_t pixels) {
  Bytes o;
  uint32_t bits = 0, held = 0;
  // Codes are packed LSB first, 3 bits each, and each byte is emitted once full.
  auto put = [&](uint32_t code) {
    held |= code << bits;
    bits += 3;
    while (bits >= 8) o.push_back(uint8_t(held)), held >>= 8, bits -= 8;
  };
  // With minimum code size 2, 4 is the clear code and 5 the end code. Clearing before every pixel
  // keeps the code width at 3. For example, 16 pixels take 99 bits, or 13 bytes.
  for (uint32_t i = 0; i < pixels; ++i) put(4), put(0);
  put(5);
  // Flushes the last partial byte.
  if (bits) o.push_back(uint8_t(held));
  return o;
}

// TIFF, little-endian, 8-bit grey in one strip; extra entries (tag, type,
// count, value) go in tag order into the directory.
struct TiffEntry {
  uint16_t tag, type;
  uint32_t count, value;
};
Bytes Tiff(uint32_t w, uint32_t h, uint32_t stripBytes, std::vector<TiffEntry> extra) {
  // Defaults: width, length, 8 bits per sample, no compression, photometric 1, one strip offset
  // (filled in below), one sample, h rows per strip, stripBytes.
  std::vector<TiffEntry> e = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8},
                              {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, 0},
                              {277, 3, 1, 1}, {278, 4, 1, h}, {279, 4, 1, stripBytes}};
  for (const TiffEntry& x : extra) {
    size_t i = 0;
    while (i < e.size() && e[i].tag < x.tag) ++i;
    // An extra entry replaces the default with the same tag or is inserted at its sorted place,
    // keeping tags ascending.
    if (i < e.size() && e[i].tag == x.tag)
      e[i] = x;
    else
      e.insert(e.begin() + long(i), x);
  }
  Bytes o = {'I', 'I', 42, 0};
  Le32(o, 8);
  // Strip data follows the 8-byte header, the entry count, 12 bytes per entry and the 4-byte
  // next-directory offset. The 9 defaults give 122.
  const uint32_t dataAt = uint32_t(8 + 2 + e.size() * 12 + 4);
  Le16(o, uint32_t(e.size()));
  for (const TiffEntry& x : e) {
    Le16(o, x.tag);
    Le16(o, x.type);
    Le32(o, x.count);
    // A single strip offset always points just past the directory, whatever value was given. A
    // single SHORT sits in the value field's low two bytes.
    if (x.tag == 273 && x.count == 1)
      Le32(o, dataAt);
    else if (x.type == 3 && x.count == 1)
      Le16(o, x.value), Le16(o, 0);
    else
      Le32(o, x.value);
  }
  Le32(o, 0);
  // Exactly stripBytes of filler bytes.
  for (uint32_t i = 0; i < stripBytes; ++i) o.push_back(uint8_t(i * 37));
  return o;
}

}  // namespace

Bytes GreyJpeg(uint32_t w, uint32_t h, uint32_t scans, uint32_t dataBytes) {
  Bytes o = {0xFF, 0xD8};
  // Table 0 at 8-bit precision, all 64 values 1.
  Bytes quant = {0};
  Fill(quant, 64, 1);
  Segment(o, 0xDB, quant);
  // Precision 8, height, width, one component with id 1, 1 x 1 sampling and quantiser table 0.
  Bytes frame = {8};
  Be16(frame, h);
  Be16(frame, w);
  frame.insert(frame.end(), {1, 1, 0x11, 0});
  Segment(o, 0xC0, frame);
  // DC and AC tables of one code each, '0': category 0, end of block. A
  // block is two bits.
  for (uint8_t table : {0x00, 0x10}) {
    // One code of length 1 holding symbol 0, for DC table 0 and then AC table 0.
    Bytes huff = {table, 1};
    Fill(huff, 15, 0);
    huff.push_back(0);
    Segment(o, 0xC4, huff);
  }
  // Blocks of 8 x 8, rounded up; four 2-bit blocks fit a byte. For example, 64 x 48 gives 48
  // blocks and 12 zero bytes. A nonzero dataBytes overrides this.
  const uint64_t blocks = (uint64_t(w) + 7) / 8 * ((h + 7) / 8);
  const size_t bytes = dataBytes ? dataBytes : size_t((blocks + 3) / 4);
  for (uint32_t s = 0; s < scans; ++s) {
    // Component 1 with tables 0, spectral range 0 to 63, no approximation. Every scan repeats the
    // same zero data.
    Segment(o, 0xDA, {1, 1, 0x00, 0, 63, 0});
    Fill(o, bytes, 0);
  }
  o.push_back(0xFF);
  o.push_back(0xD9);
  return o;
}

std::vector<HostileStill> HostileStills() {
  constexpr int32_t kBad = QELImageBadData, kLarge = QELImageTooLarge;
  std::vector<HostileStill> t;
  // BMP.
  t.push_back({".bmp", "24-bit 8 x 8", Bmp(8, 8, 24, 0, Bytes(8 * 24, 90)), 0});
  // 8192 * 3 bytes is exactly one row.
  t.push_back({".bmp", "24-bit 8192 x 8192 holding one row",
               Bmp(8192, 8192, 24, 0, Bytes(8192 * 3)), kBad});
  t.push_back({".bmp", "32-bit bit fields 8192 x 8192 holding one row",
               Bmp(8192, 8192, 32, 3, Bytes(8192 * 4)), kBad});
  {
    Bytes runs;
    // Runs that reach no line end, and no end-of-bitmap: the file is cut
    // before its data reaches one row of eight.
    for (int i = 0; i < 32; ++i) runs.push_back(255), runs.push_back(7);
    // Each pair is an encoded run of 255 pixels of index 7. The 32 runs reach 8160 pixels, short
    // of one 8192-pixel row.
    t.push_back(
        {".bmp", "RLE8 8192 x 8192 cut after 64 bytes of runs", Bmp(8192, 8192, 8, 1, runs), kBad});
  }
  t.push_back({".bmp", "width 16384", Bmp(16384, 1, 24, 0, Bytes(16384 * 3)), kLarge});
  // PCX.
  {
    Bytes runs;
    // 0xC0 | 8 repeats the next byte 8 times. 24 runs fill 8 lines of three 8-byte planes.
    for (int i = 0; i < 3 * 8; ++i) runs.push_back(0xC0 | 8), runs.push_back(uint8_t(i));
    t.push_back({".pcx", "24-bit 8 x 8", Pcx(8, 8, 3, true, runs), 0});
  }
  {
    Bytes runs;
    // 0xFF repeats a zero 63 times. The 240 pairs after the 128-byte header make 608 bytes.
    for (int i = 0; i < 240; ++i) runs.push_back(0xFF), runs.push_back(0);
    t.push_back({".pcx", "24-bit 8192 x 8192 in 608 bytes", Pcx(8192, 8192, 3, true, runs), kBad});
  }
  t.push_back({".pcx", "uncoded 8-bit 8192 x 8192 holding one line",
               Pcx(8192, 8192, 1, false, Bytes(8192, 3)), kBad});
  t.push_back({".pcx", "65536 wide", Pcx(65536, 2, 1, true, Bytes(64, 1)), kLarge});
  // TGA.
  t.push_back({".tga", "32-bit 8 x 8", Tga(2, 8, 8, 32, Bytes(8 * 32, 70)), 0});
  t.push_back({".tga", "32-bit 8192 x 8192 holding one row",
               Tga(2, 8192, 8192, 32, Bytes(8192 * 4, 1)), kBad});
  {
    Bytes packets;
    // Each 0xFF packet repeats its 4-byte pixel 128 times. 64 packets of 5 bytes make 320 bytes
    // and cover 8192 pixels, one row.
    for (int i = 0; i < 64; ++i) packets.push_back(0xFF), Fill(packets, 4, uint8_t(i));
    t.push_back(
        {".tga", "RLE 32-bit 8192 x 8192 in 320 bytes", Tga(10, 8192, 8192, 32, packets), kBad});
  }
  // A colour map of 256 24-bit entries needs 768 bytes, but only 16 bytes follow the header.
  t.push_back({".tga", "a colour map past the file", Tga(1, 4, 4, 8, Bytes(16, 0), 256), kBad});
  t.push_back({".tga", "width 0", Tga(2, 0, 4, 24, Bytes(48, 0)), kBad});
  // JPEG.
  t.push_back({".jpg", "grey 64 x 48 in one scan", GreyJpeg(64, 48, 1), 0});
  t.push_back({".jpg", "65500 x 65500", GreyJpeg(65500, 65500, 1, 40), kLarge});
  t.push_back({".jpg", "8192 x 8192 with 200 bytes of scan", GreyJpeg(8192, 8192, 1, 200), kBad});
  {
    Bytes later = GreyJpeg(64, 48, 1);
    later[76] = 0, later[77] = 0;  // the frame's height, after SOI and the tables
    t.push_back({".jpg", "height 0 (given by a later DNL)", later, kBad});
  }
  {
    // The APP1 length field reads 65535. The rest of a valid file follows after its SOI.
    Bytes o = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF};
    const Bytes rest = GreyJpeg(64, 48, 1);
    o.insert(o.end(), rest.begin() + 2, rest.end());
    t.push_back({".jpg", "an APP1 segment longer than the file", o, kBad});
  }
  t.push_back({".jpg", "705 scans of one component", GreyJpeg(64, 48, 705), kBad});
  {
    // A progressive 2048 x 1024 frame: a whole DC scan, then AC scans of no
    // bytes, though each must code 32768 blocks.
    Bytes o = GreyJpeg(2048, 1024, 1);
    o.erase(o.end() - 2, o.end());  // the end-of-image marker
    // Turns the first SOF0 marker after SOI into SOF2, which marks the frame progressive.
    for (size_t i = 2; i + 1 < o.size(); ++i)
      if (o[i] == 0xFF && o[i + 1] == 0xC0) {
        o[i + 1] = 0xC2;
        break;
      }
    // Each added scan covers spectral range 1 to 63 with no entropy-coded bytes after it.
    for (int s = 0; s < 600; ++s) Segment(o, 0xDA, {1, 1, 0x00, 1, 63, 0});
    o.push_back(0xFF), o.push_back(0xD9);
    t.push_back({".jpg", "progressive 2048 x 1024 with 600 empty AC scans", o, kBad});
  }
  // PNG.
  t.push_back({".png", "grey 4 x 4", Png(4, 4, 8, 0, {}, Stored(Bytes(4 * 5, 0))), 0});
  // Raw zeros, not a zlib stream.
  t.push_back({".png", "8192 x 8192 with 100 bytes of image data",
               Png(8192, 8192, 8, 2, {}, Bytes(100, 0)), kBad});
  t.push_back({".png", "width 2^31", Png(0x80000000u, 4, 8, 0, {}, Stored(Bytes(20))), kBad});
  // One row needs 9001 bytes: a filter byte and 9000 samples.
  t.push_back({".png", "width 9000", Png(9000, 1, 8, 0, {}, Stored(Bytes(9001))), kLarge});
  {
    Bytes text;
    // Declares 2^31 - 1 bytes over 16 bytes of data.
    Chunk(text, "zTXt", Bytes(16, 'a'), 0x7FFFFFFF);
    t.push_back({".png", "a text chunk of 2^31 - 1 bytes before the image data",
                 Png(4, 4, 8, 0, text, Stored(Bytes(20))), kBad});
  }
  // Grey PNG allows depths 1, 2, 4, 8 and 16 only.
  t.push_back({".png", "bit depth 3", Png(4, 4, 3, 0, {}, Stored(Bytes(20))), kBad});
  // GIF.
  {
    Bytes o = GifHead(4, 4, 2);
    GifTable(o, 4);
    GifImage(o, 4, 4, GifFlatCodes(16));
    o.push_back(0x3B);
    t.push_back({".gif", "4 x 4", o, 0});
  }
  {
    Bytes o = GifHead(8192, 8192, 2);
    GifTable(o, 4);
    // 20 bytes of codes for an 8192 x 8192 image.
    GifImage(o, 8192, 8192, Bytes(20, 0x44));
    o.push_back(0x3B);
    t.push_back({".gif", "8192 x 8192 with 20 bytes of codes", o, kBad});
  }
  {
    Bytes o = GifHead(9000, 4, 2);
    GifTable(o, 4);
    GifImage(o, 9000, 4, GifFlatCodes(64));
    o.push_back(0x3B);
    t.push_back({".gif", "an image 9000 wide", o, kLarge});
  }
  // Declares a 256-entry table, but the file ends at the header.
  t.push_back({".gif", "a colour table past the file", GifHead(4, 4, 8), kBad});
  {
    Bytes o = GifHead(1000, 1000, 2);
    GifTable(o, 4);
    // Each image declares 1000 x 1000 but codes only 16 pixels.
    for (int i = 0; i < 100; ++i) GifImage(o, 1000, 1000, GifFlatCodes(16));
    o.push_back(0x3B);
    t.push_back({".gif", "100 images of 1000 x 1000 in a few bytes each", o, kBad});
  }
  // TIFF.
  t.push_back({".tif", "grey 4 x 4", Tiff(4, 4, 16, {}), 0});
  // Tag 700 (XMP) of BYTE type with count 2^31 and offset 8.
  t.push_back(
      {".tif", "an XMP packet of 2^31 bytes", Tiff(4, 4, 16, {{700, 1, 0x80000000u, 8}}), kBad});
  // 1000 LONG strip offsets and 1000 byte counts, both arrays pointing at offset 8.
  t.push_back({".tif", "1000 strip offsets in a small file",
               Tiff(4, 4, 16, {{273, 4, 1000, 8}, {279, 4, 1000, 8}}), kBad});
  t.push_back({".tif", "8192 x 8192 in one uncompressed strip of 2000 bytes",
               Tiff(8192, 8192, 2000, {}), kBad});
  // Codings whose least bytes for the picture are far more than the strip.
  t.push_back({".tif", "G4 8192 x 8192 in 10 bytes",
               Tiff(8192, 8192, 10, {{258, 3, 1, 1}, {259, 3, 1, 4}, {262, 3, 1, 0}}), kBad});
  // Here compression 3, and 4 in the case before, each with 1 bit per sample and WhiteIsZero.
  t.push_back({".tif", "G3 8192 x 8192 in 10 bytes",
               Tiff(8192, 8192, 10, {{258, 3, 1, 1}, {259, 3, 1, 3}, {262, 3, 1, 0}}), kBad});
  for (uint32_t scheme : {7u, 34925u, 50000u})
    t.push_back({".tif", "8192 x 8192 RGB in 100 bytes under scheme " + std::to_string(scheme),
                 Tiff(8192, 8192, 100, {{259, 3, 1, scheme}, {262, 3, 1, 2}, {277, 3, 1, 3}}),
                 kBad});
  t.push_back({".tif", "YCbCr 2 x 2 8192 x 8192 in one uncompressed strip of 1 MB",
               Tiff(8192, 8192, 1 << 20, {{262, 3, 1, 6}, {277, 3, 1, 3}}), kBad});
  {
    // 8192 strips of one row; only the first lies in the file.
    std::vector<TiffEntry> strips = {{273, 4, 8192, 0}, {278, 4, 1, 1}, {279, 4, 8192, 0}};
    // One row per strip, with 8192 offsets and 8192 counts. Their value words are patched below.
    Bytes o = Tiff(8192, 8192, 0, strips);
    // stripBytes 0 leaves the file ending just after the directory, so the arrays start there.
    const uint32_t arrays = uint32_t(o.size());
    auto put = [&](size_t at, uint32_t v) {
      for (int k = 0; k < 4; ++k) o[at + k] = uint8_t(v >> (8 * k));
    };
    // The entries' value words point at the two arrays after the directory.
    for (size_t e = 0, entries = size_t(o[8] | o[9] << 8); e < entries; ++e) {
      // Each 12-byte entry starts after the 2-byte count at 8; its value word is at +8.
      const size_t at = 10 + e * 12;
      const uint32_t tag = o[at] | o[at + 1] << 8;
      if (tag == 273) put(at + 8, arrays);
      // The byte counts follow the 8192 four-byte offsets.
      if (tag == 279) put(at + 8, arrays + 8192 * 4);
    }
    const uint32_t data = arrays + 8192 * 8;
    for (uint32_t i = 0; i < 8192; ++i) Le32(o, data + i * 8192);
    for (uint32_t i = 0; i < 8192; ++i) Le32(o, 8192);
    // Only the first strip's 8192 bytes are present; the offsets of strips 1 onward lie past the
    // end.
    Fill(o, 8192, 0x40);
    t.push_back({".tif", "8192 strips of which the file holds one", o, kBad});
  }
  return t;
}

}  // namespace vexatest
