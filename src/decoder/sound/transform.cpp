// Real DFT and DCT over a radix-2/4 decimation-in-frequency complex FFT.
//
// Real DFT of n values: the n / 2 complex values z[j] = a[2j] + i a[2j+1] are
// transformed, then each bin pair (k, n/2 - k) is separated into the spectra
// of the even and odd samples and recombined with the twiddle e^(2 pi i k / n).
// DCT of n values: the input is reordered into v (even samples, then the odd
// ones backwards), whose real DFT rotated by e^(-i pi k / (2n)) gives the DCT;
// the inverse runs the same steps transposed.
#include "decoder/sound/transform.h"

#include <cmath>
#include <utility>

namespace {

bool IsTransformLength(int n) {
  return n >= 2 && (n & (n - 1)) == 0;
}

// Twiddle K of a table built for m_b complex values (q = m_b / 4 entries):
// cos and sin of 2 pi K / m_b for 0 <= K < 3q.
inline void Twiddle(const float* w, int q, int k, float& c, float& s) {
  if (k < q) {
    c = w[2 * k];
    s = w[2 * k + 1];
  } else if (k < 2 * q) {
    k -= q;
    c = -w[2 * k + 1];
    s = w[2 * k];
  } else {
    k -= 2 * q;
    c = -w[2 * k];
    s = -w[2 * k + 1];
  }
}

// Swaps complex values into bit-reversed order.
void BitReverse(float* a, int m) {
  for (int i = 0, j = 0; i < m; ++i) {
    if (i < j) {
      std::swap(a[2 * i], a[2 * j]);
      std::swap(a[2 * i + 1], a[2 * j + 1]);
    }
    int bit = m >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
}

// sigma = +1 sums with e^(+...), -1 with e^(-...).
void ComplexFFT(int n, float* a, int nw, const float* w, float sigma) {
  const int m = n / 2;  // complex values
  if (m < 2) return;
  const int q = nw / 2;   // quarter-circle entries of the table
  const int mb = 2 * nw;  // complex length the table serves
  int len = m;
  // Radix-4 stages: two radix-2 stages in one pass, outputs in the radix-2
  // places so the final order is plain bit reversal.
  for (; len >= 4; len /= 4) {
    const int quarter = len / 4;
    const int step = mb / len;  // table stride of w_len
    for (int j = 0; j < quarter; ++j) {
      float c1 = 1, s1 = 0, c2 = 1, s2 = 0, c3 = 1, s3 = 0;
      if (j > 0) {
        Twiddle(w, q, j * step, c1, s1);
        Twiddle(w, q, 2 * j * step, c2, s2);
        Twiddle(w, q, 3 * j * step, c3, s3);
        s1 *= sigma;
        s2 *= sigma;
        s3 *= sigma;
      }
      for (int g = j; g < m; g += len) {
        float* p0 = a + 2 * g;
        float* p1 = p0 + 2 * quarter;
        float* p2 = p1 + 2 * quarter;
        float* p3 = p2 + 2 * quarter;
        float ar = p0[0] + p2[0], ai = p0[1] + p2[1];  // x0 + x2
        float br = p0[0] - p2[0], bi = p0[1] - p2[1];  // x0 - x2
        float cr = p1[0] + p3[0], ci = p1[1] + p3[1];  // x1 + x3
        float dr = p1[0] - p3[0], di = p1[1] - p3[1];  // x1 - x3
        // sigma i (x1 - x3)
        float er = -sigma * di, ei = sigma * dr;
        p0[0] = ar + cr;
        p0[1] = ai + ci;
        float fr = ar - cr, fi = ai - ci;
        float gr = br + er, gi = bi + ei;
        float hr = br - er, hi = bi - ei;
        if (j == 0) {
          p1[0] = fr;
          p1[1] = fi;
          p2[0] = gr;
          p2[1] = gi;
          p3[0] = hr;
          p3[1] = hi;
        } else {
          p1[0] = fr * c2 - fi * s2;
          p1[1] = fr * s2 + fi * c2;
          p2[0] = gr * c1 - gi * s1;
          p2[1] = gr * s1 + gi * c1;
          p3[0] = hr * c3 - hi * s3;
          p3[1] = hr * s3 + hi * c3;
        }
      }
    }
  }
  if (len == 2) {  // one radix-2 stage of length 2 is left
    for (int g = 0; g < m; g += 2) {
      float* p0 = a + 2 * g;
      float xr = p0[0] - p0[2], xi = p0[1] - p0[3];
      p0[0] += p0[2];
      p0[1] += p0[3];
      p0[2] = xr;
      p0[3] = xi;
    }
  }
  BitReverse(a, m);
}

// Half cosine and half sine of angle index k on the cosine part's scale
// (angle k * pi / (2 nc)), 0 < k < nc.
inline float HalfCos(const float* c, int k) {
  return c[k];
}
inline float HalfSin(const float* c, int nc, int k) {
  return c[nc - k];
}

// Evens to the front, odds to the back, each in order, in place: unshuffle the
// halves, then swap the odds of the first half with the evens of the second.
void Unshuffle(float* a, int len) {
  if (len <= 2) return;
  const int h = len / 2;
  Unshuffle(a, h);
  Unshuffle(a + h, h);
  for (int i = 0; i < h / 2; ++i) std::swap(a[h / 2 + i], a[h + i]);
}

// The inverse of Unshuffle.
void Shuffle(float* a, int len) {
  if (len <= 2) return;
  const int h = len / 2;
  for (int i = 0; i < h / 2; ++i) std::swap(a[h / 2 + i], a[h + i]);
  Shuffle(a, h);
  Shuffle(a + h, h);
}

void Reverse(float* a, int len) {
  for (int i = 0, j = len - 1; i < j; ++i, --j) std::swap(a[i], a[j]);
}

// Builds the twiddle part for n when the tables are too short; the cosine part
// follows it and is marked for rebuilding.
void EnsureTwiddles(int n, int32_t* ip, float* w) {
  if (n > 4 * ip[0]) {
    ip[0] = n / 4;
    ip[1] = 1;
    VexaDFTTwiddleTable(ip[0], w);
  }
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

void VexaDFTTwiddleTable(int nw, float* w) {
  const int mb = 2 * nw;
  for (int k = 0; k < nw / 2; ++k) {
    double angle = 2 * kPi * k / mb;
    w[2 * k] = static_cast<float>(std::cos(angle));
    w[2 * k + 1] = static_cast<float>(std::sin(angle));
  }
}

void VexaDFTCosineTable(int nc, float* c) {
  if (nc <= 1) return;
  const int h = nc / 2;
  const double delta = (kPi / 4) / h;
  c[0] = static_cast<float>(std::cos(kPi / 4));
  c[h] = 0.5f * c[0];
  for (int j = 1; j < h; ++j) {
    c[j] = static_cast<float>(0.5 * std::cos(j * delta));
    c[nc - j] = static_cast<float>(0.5 * std::sin(j * delta));
  }
}

void VexaComplexFFTForward(int n, float* a, int nw, const float* w) {
  ComplexFFT(n, a, nw, w, 1.0f);
}

void VexaComplexFFTBackward(int n, float* a, int nw, const float* w) {
  ComplexFFT(n, a, nw, w, -1.0f);
}

void VexaRealDFTPostForward(int n, float* a, int nc, const float* c) {
  const int m = n / 2;
  const int stride = 4 * nc / n;
  for (int k = 1; k < m / 2; ++k) {
    const int j = m - k;
    float hc = HalfCos(c, k * stride), hs = HalfSin(c, nc, k * stride);
    float zkr = a[2 * k], zki = a[2 * k + 1], zjr = a[2 * j], zji = a[2 * j + 1];
    float sr = 0.5f * (zkr + zjr), si = 0.5f * (zki - zji);  // (Zk + conj Zj) / 2
    float dr = zkr - zjr, di = zki + zji;                    // Zk - conj Zj
    float tr = -hs * dr - hc * di, ti = hc * dr - hs * di;   // i e^(i theta) d / 2
    a[2 * k] = sr - tr;
    a[2 * k + 1] = si - ti;
    a[2 * j] = sr + tr;
    a[2 * j + 1] = -(si + ti);
  }
}

void VexaRealDFTPostBackward(int n, float* a, int nc, const float* c) {
  const int m = n / 2;
  const int stride = 4 * nc / n;
  for (int k = 1; k < m / 2; ++k) {
    const int j = m - k;
    float hc = HalfCos(c, k * stride), hs = HalfSin(c, nc, k * stride);
    float akr = a[2 * k], aki = a[2 * k + 1], ajr = a[2 * j], aji = a[2 * j + 1];
    float sr = 0.5f * (akr + ajr), si = 0.5f * (aki - aji);  // (Ak + conj Aj) / 2
    float dr = akr - ajr, di = aki + aji;                    // Ak - conj Aj
    float ur = hs * dr - hc * di, ui = hc * dr + hs * di;    // i e^(-i theta) d / 2
    a[2 * k] = sr + ur;
    a[2 * k + 1] = si + ui;
    a[2 * j] = sr - ur;
    a[2 * j + 1] = -(si - ui);
  }
}

void VexaDCTPrepare(int n, int direction, float* a, int nc, const float* c) {
  const int stride = nc / n;
  const float root = static_cast<float>(std::sqrt(0.5));
  if (direction < 0) {  // packed spectrum of v -> C[k] at 2k, C[n - k] at 2k + 1
    a[1] *= root;
    for (int k = 1; k < n / 2; ++k) {
      float co = 2 * HalfCos(c, k * stride), si = 2 * HalfSin(c, nc, k * stride);
      float r = a[2 * k], im = a[2 * k + 1];
      a[2 * k] = r * co - im * si;
      a[2 * k + 1] = r * si + im * co;
    }
  } else {  // the transpose: coefficients -> packed spectrum, a[0] doubled
    a[0] *= 2;
    a[1] *= 2 * root;
    for (int k = 1; k < n / 2; ++k) {
      float co = 2 * HalfCos(c, k * stride), si = 2 * HalfSin(c, nc, k * stride);
      float x = a[2 * k], y = a[2 * k + 1];
      a[2 * k] = x * co + y * si;
      a[2 * k + 1] = y * co - x * si;
    }
  }
}

void VexaRealDFT(int n, int direction, float* a, int32_t* ip, float* w) {
  if (!IsTransformLength(n)) return;
  EnsureTwiddles(n, ip, w);
  const int nw = ip[0];
  if (n > 4 * ip[1]) {
    ip[1] = n / 4;
    VexaDFTCosineTable(ip[1], w + nw);
  }
  const int nc = ip[1];
  if (direction >= 0) {
    VexaComplexFFTForward(n, a, nw, w);
    if (n > 4) VexaRealDFTPostForward(n, a, nc, w + nw);
    float x0 = a[0], x1 = a[1];
    a[0] = x0 + x1;
    a[1] = x0 - x1;
  } else {
    a[1] = 0.5f * (a[0] - a[1]);
    a[0] -= a[1];
    if (n > 4) VexaRealDFTPostBackward(n, a, nc, w + nw);
    VexaComplexFFTBackward(n, a, nw, w);
  }
}

void VexaDCT(int n, int direction, float* a, int32_t* ip, float* w) {
  if (!IsTransformLength(n)) return;
  EnsureTwiddles(n, ip, w);
  const int nw = ip[0];
  if (n > ip[1]) {
    ip[1] = n;
    VexaDFTCosineTable(ip[1], w + nw);
  }
  const int nc = ip[1];
  const float* c = w + nw;
  if (direction < 0) {
    Unshuffle(a, n);
    Reverse(a + n / 2, n / 2);
    VexaComplexFFTForward(n, a, nw, w);
    if (n > 4) VexaRealDFTPostForward(n, a, nc, c);
    float x0 = a[0], x1 = a[1];
    a[0] = x0 + x1;
    a[1] = x0 - x1;
    VexaDCTPrepare(n, direction, a, nc, c);
    Unshuffle(a, n);
    Reverse(a + n / 2 + 1, n / 2 - 1);
  } else {
    Reverse(a + n / 2 + 1, n / 2 - 1);
    Shuffle(a, n);
    VexaDCTPrepare(n, direction, a, nc, c);
    a[1] = 0.5f * (a[0] - a[1]);
    a[0] -= a[1];
    if (n > 4) VexaRealDFTPostBackward(n, a, nc, c);
    VexaComplexFFTBackward(n, a, nw, w);
    Reverse(a + n / 2, n / 2);
    Shuffle(a, n);
  }
}
