/*
 * Writes RLA image files. BuildRla lays out a 740-byte header of big-endian fields, then one
 * 4-byte offset per stored scanline, then each scanline's byte-channels. RlaChannel codes each
 * channel into a count word followed by run and literal packets. Pixel bytes come from the image's
 * colour and auxiliary callbacks. RlaWordChannels splits 32-bit values into the four byte-channels
 * an auxiliary callback can return.
 */
#include "rla_writer.h"

#include <cstring>

namespace vexatest {

namespace {
// Keeps the low 16 bits of v, so a revision of -2 is written as two's complement.
void Be16(std::vector<uint8_t>& b, size_t at, int32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void Be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Be16(b, at, static_cast<int32_t>(v >> 16));
  Be16(b, at + 2, static_cast<int32_t>(v & 0xFFFF));
}
}  // namespace

std::vector<uint8_t> RlaChannel(const std::vector<uint8_t>& bytes) {
  // Two bytes are reserved for the count word, filled in after the packets are written.
  std::vector<uint8_t> out(2);
  for (size_t x = 0; x < bytes.size();) {
    // Measures the run of bytes equal to bytes[x], capped at 128.
    size_t run = 1;
    while (x + run < bytes.size() && run < 128 && bytes[x + run] == bytes[x]) ++run;
    // Three or more equal bytes become (run - 1, value), e.g. 5,5,5,5 gives 3,5.
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(run - 1));
      out.push_back(bytes[x]);
      x += run;
      continue;
    }
    // The literal stretch grows up to 128 bytes, to the end, or to a point where three equal bytes
    // begin, which the next pass codes as a run. Equal pairs therefore stay in literals.
    size_t n = 1;
    while (x + n < bytes.size() && n < 128 &&
           !(x + n + 2 < bytes.size() && bytes[x + n] == bytes[x + n + 1] &&
             bytes[x + n] == bytes[x + n + 2]))
      ++n;
    // The header byte is -n as a byte, e.g. two literals give 0xFE followed by both bytes.
    out.push_back(static_cast<uint8_t>(-static_cast<int32_t>(n)));
    out.insert(out.end(), bytes.begin() + x, bytes.begin() + x + n);
    x += n;
  }
  // The count excludes the count word itself.
  const size_t count = out.size() - 2;
  out[0] = static_cast<uint8_t>(count >> 8);
  out[1] = static_cast<uint8_t>(count);
  return out;
}

std::vector<std::vector<uint8_t>> RlaWordChannels(const std::vector<uint32_t>& words) {
  std::vector<std::vector<uint8_t>> c(4, std::vector<uint8_t>(words.size()));
  // k 0 takes bits 31 to 24 and k 3 takes bits 7 to 0.
  for (size_t x = 0; x < words.size(); ++x)
    for (int k = 0; k < 4; ++k) c[k][x] = static_cast<uint8_t>(words[x] >> (24 - 8 * k));
  return c;
}

std::vector<uint8_t> BuildRla(const RlaImage& im) {
  std::vector<uint8_t> f(740 + 4 * im.height, 0);
  const int32_t right = static_cast<int32_t>(im.width) - 1,
                top = static_cast<int32_t>(im.height) - 1;
  // Both rectangles, at 0 and 8, get the same corners. With bottomUp the first vertical field
  // holds 0 and the second holds top; otherwise the order is reversed.
  for (size_t at : {size_t{0}, size_t{8}}) {
    Be16(f, at, 0);
    Be16(f, at + 2, right);
    Be16(f, at + 4, im.bottomUp ? 0 : top);
    Be16(f, at + 6, im.bottomUp ? top : 0);
  }
  Be16(f, 20, im.colourChannels);
  Be16(f, 22, im.matte ? 1 : 0);
  Be16(f, 26, im.revision);
  std::memcpy(f.data() + 400, im.program.data(), std::min<size_t>(im.program.size(), 64));
  Be16(f, 658, im.colourBits);
  Be16(f, 662, im.matteBits);
  for (uint32_t stored = 0; stored < im.height; ++stored) {
    // With bottomUp, stored row 0 is the bottom row, y = height - 1.
    const uint32_t y = im.bottomUp ? im.height - 1 - stored : stored;
    // Each table entry is the file size before the row is appended, which is where that row's
    // channels start.
    Be32(f, 740 + 4 * stored, static_cast<uint32_t>(f.size()));
    // Three colour channels, or four with the matte. A null colour callback gives zeros.
    for (int c = 0; c < (im.matte ? 4 : 3); ++c) {
      std::vector<uint8_t> row(im.width);
      for (uint32_t x = 0; x < im.width; ++x) row[x] = im.colour ? im.colour(x, y, c) : 0;
      const std::vector<uint8_t> coded = RlaChannel(row);
      f.insert(f.end(), coded.begin(), coded.end());
    }
    // Auxiliary channels follow the colour channels in each row, in the order the callback returns
    // them.
    if (im.auxiliary)
      for (const std::vector<uint8_t>& channel : im.auxiliary(y)) {
        const std::vector<uint8_t> coded = RlaChannel(channel);
        f.insert(f.end(), coded.begin(), coded.end());
      }
  }
  return f;
}

}  // namespace vexatest
