// make_logo OUTPUT.vxa: draws the player's logo (224 x 252: the word VEXA in
// block letters over a dark blue gradient with a film strip above and
// below) and encodes it as a one-frame movie through the encoder library.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vexamake.h"

namespace {

constexpr uint32_t kW = 224, kH = 252;

// 5 x 7 block letters.
const char* const kLetters[4][7] = {
    {"X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."},
    {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"},
    {"X...X", "X...X", ".X.X.", "..X..", ".X.X.", "X...X", "X...X"},
    {"..X..", ".X.X.", "X...X", "X...X", "XXXXX", "X...X", "X...X"},
};

void Put(std::vector<uint8_t>& px, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
  if (x >= kW || y >= kH) return;
  uint8_t* p = &px[(size_t(y) * kW + x) * 4];
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = 255;
}

std::vector<uint8_t> Draw() {
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      Put(px, x, y, uint8_t(10 + y / 8), uint8_t(20 + y / 5), uint8_t(60 + y * 150 / kH));
  // Film strips: a dark band with light holes.
  for (uint32_t band : {16u, 206u})
    for (uint32_t y = band; y < band + 30; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const bool hole = (x % 16) >= 4 && (x % 16) < 12 && (y - band) >= 6 && (y - band) < 14;
        const uint8_t v = hole ? 230 : 25;
        Put(px, x, y, v, v, hole ? 200 : 30);
      }
  // VEXA: 4 letters of 5 cells of 8 pixels, 4 pixels apart, centred.
  const uint32_t cell = 8, letterW = 5 * cell, gap = 4;
  const uint32_t left = (kW - (4 * letterW + 3 * gap)) / 2, top = (kH - 7 * cell) / 2;
  for (uint32_t l = 0; l < 4; ++l)
    for (uint32_t row = 0; row < 7; ++row)
      for (uint32_t col = 0; col < 5; ++col) {
        if (kLetters[l][row][col] != 'X') continue;
        for (uint32_t y = 0; y < cell; ++y)
          for (uint32_t x = 0; x < cell; ++x)
            Put(px, left + l * (letterW + gap) + col * cell + x, top + row * cell + y, 255,
                uint8_t(190 + row * 8), uint8_t(40 + y * 4));
      }
  return px;
}

int32_t VEXA_WINAPI Report(int32_t kind, void*, const char* text) {
  if (kind == 2) std::fprintf(stderr, "make_logo: %s\n", text ? text : "error");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_logo OUTPUT.vxa\n");
    return 2;
  }
  const std::vector<uint8_t> px = Draw();
  VexaCompressor* h =
      VexaMake(argv[1], int32_t(kW * 4), kW, kH, 1, 0, 0, 30, 1, 0, nullptr, 2, Report);
  if (!h) return 1;
  VexaMakePutVideo(h, 14848, 4 * 14848, 1, px.data());
  const uint64_t size = VexaMakeClose(h, 0);
  if (size == 0) return 1;
  std::printf("make_logo: %s, %llu bytes\n", argv[1], static_cast<unsigned long long>(size));
  return 0;
}
