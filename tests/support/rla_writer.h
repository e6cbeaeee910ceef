// A test-side RLA / RPF writer: the big-endian header, the scanline table
// and run-length coded byte-channels, with any header value settable so that
// the reader's checks can be exercised.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexatest {

struct RlaImage {
  uint32_t width = 4, height = 3;
  bool bottomUp = true;  // active bottom < active top: scanlines stored bottom row first
  bool matte = false;
  std::string program;  // program text: letters after '(' name the auxiliary channels
  int16_t colourChannels = 3, colourBits = 8, matteBits = 8, revision = -2;
  // Pixel (x, y) counted from the top: red, green, blue, matte.
  std::function<uint8_t(uint32_t x, uint32_t y, int channel)> colour;
  // Auxiliary channels, in the order the reader expects them: for each
  // scanline (from the top), the byte-channels as rows of width bytes.
  std::function<std::vector<std::vector<uint8_t>>(uint32_t y)> auxiliary;
};

// The file's bytes.
std::vector<uint8_t> BuildRla(const RlaImage& image);
// Run-length codes one byte-channel (count word included).
std::vector<uint8_t> RlaChannel(const std::vector<uint8_t>& bytes);
// The four byte-channels (most significant byte first) of 32-bit values.
std::vector<std::vector<uint8_t>> RlaWordChannels(const std::vector<uint32_t>& words);

}  // namespace vexatest
