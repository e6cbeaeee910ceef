// The float transforms of the sound codec: an in-place real DFT and DCT of
// single-precision data, both resting on one radix-2/4 complex FFT of half the
// length. The sound decoder uses the inverse directions, the sound encoder the
// forward ones.
//
// Definitions (sums over j = 0 .. n-1):
//   forward real DFT  R[k] = sum a[j] cos(2 pi j k / n)   0 <= k <= n/2
//                     I[k] = sum a[j] sin(2 pi j k / n)   0 <  k <  n/2
//                     packed as a[0] = R[0], a[1] = R[n/2], a[2k] = R[k], a[2k+1] = I[k]
//   inverse real DFT  a[j] = (R[0] + R[n/2] (-1)^j) / 2 + sum_{0<k<n/2} R[k] cos + I[k] sin
//                     (forward then inverse multiplies by n/2)
//   forward DCT       C[k] = sum a[j] cos(pi (j + 1/2) k / n)
//   inverse DCT       C[k] = sum a[j] cos(pi j (k + 1/2) / n)
//                     (forward, a[0] halved, inverse multiplies by n/2)
//
// Work arrays. ip holds at least 2 ints (the codec reserves 2 + round(sqrt(n/2))):
// ip[0] is the length nw of the twiddle part of w that is built, ip[1] the
// length nc of its cosine part. The owner sets ip[0] = 0 before the first call
// and the transform builds its tables itself; a call longer than the tables
// were built for rebuilds them. w holds the twiddle part w[0 .. nw-1] followed
// by the cosine part w[nw .. nw+nc-1]: n/2 floats for VexaRealDFT (nw = nc = n/4)
// and 5n/4 floats for VexaDCT (nw = n/4, nc = n).
//
// n is a power of two, at least 2 (the codec uses 512 to 4096); other lengths
// leave the data as it is.
#pragma once
#include <cstdint>

// direction >= 0: forward real DFT; direction < 0: inverse (unscaled).
void VexaRealDFT(int n, int direction, float* a, int32_t* ip, float* w);
// direction < 0: forward DCT; direction >= 0: inverse (unscaled).
void VexaDCT(int n, int direction, float* a, int32_t* ip, float* w);

// The pieces, for the transforms above and their tests.

// Twiddle part for complex FFTs of up to 2 * nw complex values: the quarter
// circle w[2k] = cos(2 pi k / (2 nw)), w[2k + 1] = sin(...), k < nw / 2.
void VexaDFTTwiddleTable(int nw, float* w);
// Cosine part of nc entries (built when nc > 1): with h = nc / 2 and
// d = (pi / 4) / h, c[0] = cos(pi / 4), c[h] = c[0] / 2, and for 0 < j < h
// c[j] = cos(j d) / 2, c[nc - j] = sin(j d) / 2.
void VexaDFTCosineTable(int nc, float* c);
// In-place complex FFT of n / 2 complex values (re, im pairs) with the twiddle
// part built for nw: forward sums with e^(+2 pi i j k / (n/2)), backward with
// e^(-2 pi i j k / (n/2)); neither scales.
void VexaComplexFFTForward(int n, float* a, int nw, const float* w);
void VexaComplexFFTBackward(int n, float* a, int nw, const float* w);
// Real-DFT post-processing after the forward complex FFT (bins 1 .. n/4 - 1
// paired with their mirrors), and its inverse before the backward one.
void VexaRealDFTPostForward(int n, float* a, int nc, const float* c);
void VexaRealDFTPostBackward(int n, float* a, int nc, const float* c);
// The DCT twiddle passes: from the real DFT of the reordered input to the DCT
// (forward), and from DCT coefficients to the packed spectrum (backward).
void VexaDCTPrepare(int n, int direction, float* a, int nc, const float* c);
