/*
 * Computes the plain integer forward DCT of an 8x8 block in place, one pass over the rows and then
 * one over the columns, and quantises the result against a 64-entry table with 64-bit products.
 * The public wrappers always run these plain routines. The selector returns the SSE2 table only
 * when the feature bit is set and the build has it.
 */
#include "common/features.h"
#include "decoder/video/quant.h"
#include "encoder/video/kernels/fdct.h"

namespace {

// A product with a constant shifted right by 11 on its own: the product is
// taken in 64 bits (column sums reach 2^23, times 2676 passes 2^31).
inline int32_t Mul(int32_t x, int32_t c) {
  // The shift of a negative product rounds down, for example x = -1, c = 1448 gives -1 rather than
  // 0; the SSE2 Mul matches this.
  return static_cast<int32_t>((static_cast<int64_t>(x) * c) >> 11);
}

// One group of eight, x[0], x[stride], ..., in place.
inline void Aan(int32_t* x, int stride) {
  const int32_t x0 = x[0], x1 = x[stride], x2 = x[2 * stride], x3 = x[3 * stride];
  const int32_t x4 = x[4 * stride], x5 = x[5 * stride], x6 = x[6 * stride], x7 = x[7 * stride];
  const int32_t tmp0 = x0 + x7, tmp7 = x0 - x7, tmp1 = x1 + x6, tmp6 = x1 - x6;
  const int32_t tmp2 = x2 + x5, tmp5 = x2 - x5, tmp3 = x3 + x4, tmp4 = x3 - x4;
  const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  const int32_t z1 = Mul(tmp12 + tmp13, 1448);
  x[0] = tmp10 + tmp11;
  x[4 * stride] = tmp10 - tmp11;
  x[2 * stride] = tmp13 + z1;
  x[6 * stride] = tmp13 - z1;
  const int32_t s10 = tmp4 + tmp5, s11 = tmp5 + tmp6, s12 = tmp6 + tmp7;
  const int32_t z5 = Mul(s10 - s12, 784);
  const int32_t z2 = z5 + Mul(s10, 1108);
  const int32_t z4 = z5 + Mul(s12, 2676);
  const int32_t z3 = Mul(s11, 1448);
  const int32_t z11 = tmp7 + z3, z13 = tmp7 - z3;
  x[5 * stride] = z13 + z2;
  x[3 * stride] = z13 - z2;
  x[stride] = z11 + z4;
  x[7 * stride] = z11 - z4;
}

// Rows first (inputs times 256), then columns.
template <typename Sample>
void Transform(const Sample* in, int32_t* out) {
  // The factor 256 keeps fractional bits through the shifted products, so the outputs carry this
  // scale as well, which the quantisation tables undo.
  for (int i = 0; i < 64; ++i) out[i] = static_cast<int32_t>(in[i]) * 256;
  for (int r = 0; r < 8; ++r) Aan(out + 8 * r, 1);
  for (int c = 0; c < 8; ++c) Aan(out + c, 8);
}

void FdctPlain(const uint8_t* in, int32_t* out) {
  Transform(in, out);
}

void FdctSignedPlain(const int8_t* in, int32_t* out) {
  Transform(in, out);
}

bool QuantPlain(const uint32_t* table, int16_t* coef, const int32_t* transform) {
  bool ac = false;
  for (int p = 0; p < 64; ++p) {
    // Adding 2^29 - 1 before the 30-bit shift rounds to nearest, with exact halves rounding down:
    // 2^29 gives 0 and -2^29 gives -1.
    const int64_t v = static_cast<int64_t>(transform[p]) * table[p] + ((1 << 29) - 1);
    coef[p] = static_cast<int16_t>(v >> 30);
    // The DC at position 0 never sets the flag.
    ac |= p > 0 && coef[p] != 0;
  }
  return ac;
}

}  // namespace

const VexaFdctFunctions VexaFdctPlain = {FdctPlain, FdctSignedPlain, QuantPlain};

const VexaFdctFunctions& VexaFdctSelect(uint32_t enabledFeatures) {
  if ((enabledFeatures & kVexaFeatureSSE2) && VexaFdctSse2) return *VexaFdctSse2;
  return VexaFdctPlain;
}

// Plain regardless of the enabled features.
void VexaFdct(const uint8_t samples[64], int32_t out[64]) {
  FdctPlain(samples, out);
}

void VexaFdctSigned(const int8_t residue[64], int32_t out[64]) {
  FdctSignedPlain(residue, out);
}

void VexaQuantIntra(uint32_t q, int16_t coef[64], const int32_t transform[64]) {
  // q & 15 wraps q onto the 16 tables, so q = 17 uses table 1.
  QuantPlain(VexaQuantTables[kVexaQuantIntra][q & 15], coef, transform);
}

void VexaQuantInter(uint32_t q, int16_t coef[64], const int32_t transform[64]) {
  QuantPlain(VexaQuantTables[kVexaQuantInter][q & 15], coef, transform);
}
