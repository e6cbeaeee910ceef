// The float transforms against a double-precision naive evaluation of their
// definitions, their inverses, and the lazy table rebuild.
#include "decoder/sound/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Packed layout used by VexaRealDFT: r[0] is the sum, r[1] the real part at n/2, and r[2k],
// r[2k+1] the cosine and +sine sums. The inverse halves only the two edge terms and does not
// scale, so forward then inverse gives n/2 times the input.
std::vector<double> NaiveRealDFT(const std::vector<double>& a, bool forward) {
  const size_t n = a.size();
  std::vector<double> r(n);
  if (forward) {
    for (size_t k = 0; k <= n / 2; ++k) {
      double re = 0, im = 0;
      for (size_t j = 0; j < n; ++j) {
        // Reducing j·k mod n keeps the angle below 2π, so double rounding does not grow with j and
        // k.
        double t = 2 * kPi * double((j * k) % n) / n;
        re += a[j] * std::cos(t);
        im += a[j] * std::sin(t);
      }
      if (k == 0)
        r[0] = re;
      else if (k == n / 2)
        r[1] = re;
      else {
        r[2 * k] = re;
        r[2 * k + 1] = im;
      }
    }
  } else {
    for (size_t j = 0; j < n; ++j) {
      // The n/2 term contributes cos(πj), which is +1 for even j and −1 for odd j.
      double v = (a[0] + a[1] * ((j & 1) ? -1 : 1)) / 2;
      for (size_t k = 1; k < n / 2; ++k) {
        double t = 2 * kPi * double((j * k) % n) / n;
        v += a[2 * k] * std::cos(t) + a[2 * k + 1] * std::sin(t);
      }
      r[j] = v;
    }
  }
  return r;
}

// Forward is a DCT-II and inverse a DCT-III with a[0] at full weight. That is why the round trip
// below halves b[0] before inverting.
std::vector<double> NaiveDCT(const std::vector<double>& a, bool forward) {
  const size_t n = a.size();
  std::vector<double> r(n);
  for (size_t k = 0; k < n; ++k) {
    double v = 0;
    for (size_t j = 0; j < n; ++j)
      v += a[j] * (forward ? std::cos(kPi * (j + 0.5) * k / n) : std::cos(kPi * j * (k + 0.5) / n));
    r[k] = v;
  }
  return r;
}

// Scratch tables for one transform length. Here ip gets 2 + √(n/2) entries and w gets 5n/4 + 4.
// The tests below read ip[0] and ip[1] as the sizes of the two table parts built so far.
struct Work {
  std::vector<int32_t> ip;
  std::vector<float> w;
  explicit Work(int n) : ip(2 + int(std::lround(std::sqrt(n / 2.0))), 0), w(5 * n / 4 + 4, 0) {}
};

// Largest error relative to the largest magnitude of the reference.
double RelativeError(const std::vector<float>& got, const std::vector<double>& want) {
  // A 1e-30 floor keeps an all-zero reference from dividing by zero.
  double top = 1e-30, err = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    top = std::max(top, std::fabs(want[i]));
    err = std::max(err, std::fabs(got[i] - want[i]));
  }
  return err / top;
}

std::vector<double> RandomSignal(int n, unsigned seed) {
  std::mt19937 rng(seed);
  // Values over the int16 sample range.
  std::uniform_real_distribution<double> u(-32768, 32767);
  std::vector<double> a(n);
  for (auto& v : a) v = u(rng);
  return a;
}

enum class Kind { kRealForward, kRealInverse, kDCTForward, kDCTInverse };

TEST(SoundTransform, MatchesNaiveDoublePrecisionDefinitions) {
  for (int n : {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096}) {
    for (Kind kind :
         {Kind::kRealForward, Kind::kRealInverse, Kind::kDCTForward, Kind::kDCTInverse}) {
      // A distinct seed for each length and kind.
      std::vector<double> in = RandomSignal(n, 1000u + n + 7u * static_cast<unsigned>(kind));
      std::vector<float> a(in.begin(), in.end());
      std::vector<double> ref(in.begin(), in.end());  // reference from the float input
      // Rounded to float first, so the error measured is the transform's alone and not the input's
      // rounding.
      for (size_t i = 0; i < ref.size(); ++i) ref[i] = a[i];
      Work work(n);
      std::vector<double> want;
      switch (kind) {
        case Kind::kRealForward:
          VexaRealDFT(n, 1, a.data(), work.ip.data(), work.w.data());
          want = NaiveRealDFT(ref, true);
          break;
        case Kind::kRealInverse:
          VexaRealDFT(n, -1, a.data(), work.ip.data(), work.w.data());
          want = NaiveRealDFT(ref, false);
          break;
        case Kind::kDCTForward:
          VexaDCT(n, -1, a.data(), work.ip.data(), work.w.data());
          want = NaiveDCT(ref, true);
          break;
        case Kind::kDCTInverse:
          VexaDCT(n, 1, a.data(), work.ip.data(), work.w.data());
          want = NaiveDCT(ref, false);
          break;
      }
      // Error is measured against the largest reference magnitude, so near-zero bins do not
      // inflate it.
      EXPECT_LT(RelativeError(a, want), 2e-6) << "n=" << n << " kind=" << static_cast<int>(kind);
    }
  }
}

TEST(SoundTransform, ForwardThenInverseReturnsTheInput) {
  for (int n : {4, 64, 512, 2048, 4096}) {
    std::vector<double> in = RandomSignal(n, 77u + n);
    std::vector<float> a(in.begin(), in.end()), b = a;
    Work rw(n), dw(n);
    VexaRealDFT(n, 1, a.data(), rw.ip.data(), rw.w.data());
    VexaRealDFT(n, -1, a.data(), rw.ip.data(), rw.w.data());
    VexaDCT(n, -1, b.data(), dw.ip.data(), dw.w.data());
    b[0] *= 0.5f;
    VexaDCT(n, 1, b.data(), dw.ip.data(), dw.w.data());
    std::vector<double> want(in.begin(), in.end());
    for (auto& v : a) v *= 2.0f / n;
    for (auto& v : b) v *= 2.0f / n;
    EXPECT_LT(RelativeError(a, want), 2e-6) << n;
    EXPECT_LT(RelativeError(b, want), 2e-6) << n;
  }
}

// A constant of 3 puts 3n in a[0] and leaves every other slot near zero, including the n/2 term in
// a[1].
TEST(SoundTransform, ConstantGivesOnlyTheDCTerm) {
  const int n = 1024;
  std::vector<float> a(n, 3.0f);
  Work work(n);
  VexaRealDFT(n, 1, a.data(), work.ip.data(), work.w.data());
  EXPECT_FLOAT_EQ(a[0], 3.0f * n);
  for (int i = 1; i < n; ++i) ASSERT_NEAR(a[i], 0.0f, 1e-3f) << i;
}

TEST(SoundTransform, TablesAreBuiltOnceAndRebuiltForLongerCalls) {
  Work work(2048);
  std::vector<float> a(2048, 0.0f);
  VexaRealDFT(512, 1, a.data(), work.ip.data(), work.w.data());
  // A 512-point real DFT builds both parts at n/4 = 128.
  EXPECT_EQ(work.ip[0], 128);
  EXPECT_EQ(work.ip[1], 128);
  // A second call of the same length keeps the tables: poison a table entry
  // that the call would rewrite and check it survives.
  work.w[3] = 42.0f;
  VexaRealDFT(512, 1, a.data(), work.ip.data(), work.w.data());
  EXPECT_EQ(work.w[3], 42.0f);
  // Twice the length rebuilds both parts.
  VexaRealDFT(1024, 1, a.data(), work.ip.data(), work.w.data());
  EXPECT_EQ(work.ip[0], 256);
  EXPECT_EQ(work.ip[1], 256);
  EXPECT_NE(work.w[3], 42.0f);
  // Shorter calls use the longer tables and stay exact.
  std::vector<double> in = RandomSignal(256, 5);
  std::vector<float> b(in.begin(), in.end());
  VexaRealDFT(256, 1, b.data(), work.ip.data(), work.w.data());
  EXPECT_LT(RelativeError(b, NaiveRealDFT(in, true)), 2e-6);
  // The 256-point call leaves the 256 entries built for 1024 in place.
  EXPECT_EQ(work.ip[0], 256);

  Work dw(2048);
  std::vector<double> in2 = RandomSignal(512, 6);
  std::vector<float> c(in2.begin(), in2.end());
  VexaDCT(2048, -1, a.data(), dw.ip.data(), dw.w.data());
  // For a 2048-point DCT the first part is n/4 = 512 and the second is n = 2048. The later
  // 512-point DCT reuses them.
  EXPECT_EQ(dw.ip[0], 512);
  EXPECT_EQ(dw.ip[1], 2048);
  VexaDCT(512, 1, c.data(), dw.ip.data(), dw.w.data());
  EXPECT_LT(RelativeError(c, NaiveDCT(in2, false)), 2e-6);
  EXPECT_EQ(dw.ip[1], 2048);
}

TEST(SoundTransform, CosineTableHoldsHalfCosinesAndSines) {
  const int nc = 64;
  std::vector<float> c(nc);
  VexaDFTCosineTable(nc, c.data());
  // Step d = (π/4)/(nc/2), which is π/128 for nc = 64. Entry j holds 0.5 cos(jd) and entry nc − j
  // holds 0.5 sin(jd). Entry 0 is cos(π/4) unhalved and the middle entry is half of it.
  const double d = (kPi / 4) / (nc / 2);
  EXPECT_FLOAT_EQ(c[0], float(std::cos(kPi / 4)));
  EXPECT_FLOAT_EQ(c[nc / 2], float(0.5 * std::cos(kPi / 4)));
  for (int j = 1; j < nc / 2; ++j) {
    EXPECT_FLOAT_EQ(c[j], float(0.5 * std::cos(j * d)));
    EXPECT_FLOAT_EQ(c[nc - j], float(0.5 * std::sin(j * d)));
  }
}

}  // namespace
