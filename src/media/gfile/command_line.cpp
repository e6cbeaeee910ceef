// GFileCommandLine: the graphics switches of a command text, in their parse
// order, each removed from the text as it is read.
#include <cstdint>

#include "media/gfile/gfile_exports.h"

namespace {

// Euclid's algorithm; gcd(a, 0) is a, and the callers pass positive values.
int64_t Gcd64(int64_t a, int64_t b) {
  while (b) {
    int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// 'F' and 'A': a positive value is the rate; a negative one a frame period,
// milliseconds down to -1500, units of 10 microseconds below. The pair of a
// period is reduced (and halved further while it does not fit 32 bits).
void ReadRate(char* text, uint32_t letter, int32_t* numerator, int32_t* denominator) {
  int32_t n = 0, d = 0;
  GetSwitchFractional(text, letter, &n, &d, 0, 0);
  // Negative only when exactly one part is negative and the numerator is not 0; positive pairs
  // pass through unchanged.
  bool negative = (n < 0) != (d < 0) && n != 0;
  if (d != 0 && negative) {
    int64_t pn = n < 0 ? -int64_t{n} : n;  // the period is pn / pd
    int64_t pd = d < 0 ? -int64_t{d} : d;
    // -40 gives rate 1000 / 40, reduced to 25 / 1; -3333 is past 1500, so 100000 / 3333.
    int64_t unit = pn <= 1500 * pd ? 1000 : 100000;
    int64_t rn = unit * pd, rd = pn;
    int64_t g = Gcd64(rn, rd);
    rn /= g;
    rd /= g;
    // Halving both keeps the ratio close, and rd may reach 0, hence the guard below.
    while (rn > INT32_MAX || rd > INT32_MAX) {
      rn >>= 1;
      rd >>= 1;
    }
    n = static_cast<int32_t>(rn);
    d = static_cast<int32_t>(rd > 0 ? rd : 1);
  }
  *numerator = n;
  *denominator = d;
}

// '(' and ')': n/d as a scale code (see GFileOpen's scale arguments).
int32_t ReadScale(char* text, uint32_t letter) {
  int32_t n = 0, d = 0;
  GetSwitchFractional(text, letter, &n, &d, 0, 0);
  // A negative part gives thousandths less 1000: -1/2 gives -500 - 1000 = -1500; a pair summing to
  // 0, as -1/1, falls through to n / d = -1.
  if ((n < 0 || d < 0) && int64_t{n} + d != 0 && d != 0)
    return static_cast<int32_t>(int64_t{n} * 1000 / d - 1000);
  // Positive fractions truncate: 3/2 gives 1, 1/2 gives 0.
  if (n != 0 && d != 0) return n / d;
  return 0;
}

// A null out skips GetSwitchNum, so that switch is left in the text.
template <typename T>
void Num(char* text, uint32_t letter, T* out, int32_t fallback) {
  if (out) *out = static_cast<T>(GetSwitchNum(text, letter, fallback));
}

}  // namespace

VEXA_EXTERN_C void VEXA_WINAPI GFileCommandLine(
    char* text, uint32_t* flags, int32_t* inRateN, int32_t* inRateD, int32_t* outRateN,
    int32_t* outRateD, int32_t* tilde, int32_t* colon, int32_t* openBrace, int32_t* brightness,
    float* gamma, int32_t* closeBrace, int32_t* scaleWidth, int32_t* scaleHeight, int32_t* x,
    int32_t* y, int32_t* width, int32_t* height, int32_t* firstFrame, int32_t* lastFrame,
    int32_t* framesPerPalette, int32_t* paletteFirst, int32_t* paletteColours, int32_t* dollar,
    uint8_t* d, uint8_t* t, char* paletteFile) {
  if (!text) return;
  Num(text, 'S', firstFrame, 0);
  Num(text, 'E', lastFrame, 0);
  Num(text, 'X', x, 0);
  Num(text, 'Y', y, 0);
  Num(text, 'W', width, 0);
  Num(text, 'H', height, 0);
  if (scaleWidth) *scaleWidth = ReadScale(text, '(');
  if (scaleHeight) *scaleHeight = ReadScale(text, ')');
  Num(text, ':', colon, 0);
  Num(text, '{', openBrace, 0);
  Num(text, '}', closeBrace, 0);
  // Brightness defaults to 100.
  Num(text, '[', brightness, 100);
  Num(text, '~', tilde, 0);
  if (gamma) {
    int32_t n = 1, den = 1;
    // Gamma is n / den, default 1/1; den 0 gives 1.0.
    GetSwitchFractional(text, ']', &n, &den, 1, 1);
    *gamma = den != 0 ? static_cast<float>(static_cast<double>(n) / den) : 1.0f;
  }
  if (flags) {
    int32_t z = GetSwitchNum(text, 'Z', 0);
    int32_t s = GetSwitchNum(text, ';', 0);
    uint32_t f = 0;
    // Thousands add bits cumulatively; z = 2150 sets bits 8 and 16, then 150 sets bit 14, leaves
    // 50, and 50 & 7 = 2.
    if (z >= 1000) f |= 1u << 8;
    if (z >= 2000) f |= 1u << 16;
    if (z >= 3000) f |= (1u << 16) | (1u << 17);
    // A negative Z is taken as 0, so no bits are set.
    uint32_t v = static_cast<uint32_t>(z < 0 ? 0 : z) % 1000;
    if (v >= 200) {
      f |= 1u << 15;
      v %= 200;
    } else if (v >= 100) {
      f |= 1u << 14;
      v -= 100;
    }
    f |= v & 7;
    // The low three bits of ';' select bit 11 for 1 or bit 12 for 2; its bit 3 sets bit 13.
    uint32_t sv = static_cast<uint32_t>(s);
    if ((sv & 7) == 1) f |= 1u << 11;
    if ((sv & 7) == 2) f |= 1u << 12;
    if (sv & 8) f |= 1u << 13;
    *flags = f;
  }
  // q stays 256 when paletteColours is null, but still sets I's default and clamp.
  uint32_t q = 256;
  if (paletteColours) {
    q = static_cast<uint32_t>(GetSwitchNum(text, 'Q', 256));
    if (q == 0 || q > 256) q = 256;
    *paletteColours = static_cast<int32_t>(q);
  }
  if (paletteFirst) {
    int32_t i = GetSwitchNum(text, 'I', static_cast<int32_t>((256 - q) / 2));
    if (i < 0) i = 0;
    if (static_cast<uint32_t>(i) + q > 256) i = static_cast<int32_t>(256 - q);
    *paletteFirst = i;
  }
  if (framesPerPalette) {
    uint32_t u = static_cast<uint32_t>(GetSwitchNum(text, 'U', 65536));
    // A negative U turns into a huge unsigned value and so becomes 65536.
    if (u == 0 || u > 65536) u = 65536;
    *framesPerPalette = static_cast<int32_t>(u);
  }
  // Rates are read only when both pointers are given.
  if (inRateN && inRateD) ReadRate(text, 'F', inRateN, inRateD);
  if (outRateN && outRateD) ReadRate(text, 'A', outRateN, outRateD);
  Num(text, '$', dollar, 0);
  Num(text, 'T', t, 0);
  Num(text, 'D', d, 0);
  if (paletteFile) GetSwitchStr(text, '&', paletteFile, "");
}
