/*
 * Builds the dequantisation and quantisation tables at compile time from one double-precision
 * factor for each kind, quantiser index and position, and exposes them by reference along with the
 * raw factor. Both tables round that same factor by the same single-precision rule, so the encoder
 * and the decoder get matching values.
 */
#include "decoder/video/quant.h"

namespace {

// a[0] = 1, a[i] = sqrt(2) * cos(i * pi / 16), as correctly rounded doubles.
constexpr double kA[8] = {1.0, 1.3870398453221475, 1.3065629648763766, 1.1758756024193586,
                          1.0, 0.7856949583871021, 0.541196100146197,  0.275899379282943};

constexpr double kScale[16] = {1.0, 4.0 / 3.0, 5.0 / 3.0, 2.0,  8.0 / 3.0, 7.0 / 2.0, 4.0,  5.0,
                               6.0, 8.0,       12.0,      17.0, 22.0,      28.0,      34.0, 44.0};

constexpr uint8_t kBase[2][64] = {
    {16, 16, 16, 19, 16, 19, 22, 22, 22, 22, 26, 24, 26, 22, 22, 27, 27, 27, 26, 26, 26, 29,
     29, 29, 27, 27, 27, 26, 34, 34, 34, 29, 29, 29, 27, 27, 37, 34, 34, 32, 32, 29, 29, 38,
     37, 35, 35, 34, 35, 40, 40, 40, 38, 38, 48, 48, 46, 46, 58, 56, 56, 69, 69, 83},
    {16, 17, 17, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21, 22,
     22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23, 23, 24, 24, 24, 25, 24, 24, 24, 25,
     26, 26, 26, 26, 25, 27, 27, 27, 27, 27, 28, 28, 28, 28, 30, 30, 30, 31, 31, 33},
};

constexpr double Factor(uint32_t kind, uint32_t q, uint32_t p) {
  // p / 8 is the row and p % 8 the column; for kind 0, q 0, p 0 the factor is 1 * 16 / 16 * 1 * 1
  // = 1.
  return kScale[q] * kBase[kind][p] / 16 * kA[p / 8] * kA[p % 8];
}

// Round to single precision, then to the nearest integer with halves upward.
// Evaluated at compile time, so no excess precision of the build's FPU enters.
constexpr uint32_t RoundRule(double x) {
  const double single = static_cast<float>(x);
  return static_cast<uint32_t>(single + 0.5);  // x > 0: truncation is floor
}

struct Tables {
  uint32_t t[2][16][64];
};

constexpr Tables Build(bool dequant) {
  Tables t{};
  for (uint32_t kind = 0; kind < 2; ++kind)
    for (uint32_t q = 0; q < 16; ++q)
      for (uint32_t p = 0; p < 64; ++p) {
        const double f = Factor(kind, q, p);
        // With f = 1 the dequant entry is 65536 and the quant entry 524288; both come from the
        // same f, so they stay inverse up to rounding.
        t.t[kind][q][p] = RoundRule(dequant ? 65536 * f : 524288 / f);
      }
  return t;
}

constexpr Tables kDequant = Build(true);
constexpr Tables kQuant = Build(false);

}  // namespace

const uint32_t (&VexaDequantTables)[2][16][64] = kDequant.t;
const uint32_t (&VexaQuantTables)[2][16][64] = kQuant.t;

double VexaQuantFactor(VexaQuantKind kind, uint32_t q, uint32_t p) {
  // Masking keeps out-of-range indexes inside the tables: q 17 reads as 1.
  return Factor(kind, q & 15, p & 63);
}
