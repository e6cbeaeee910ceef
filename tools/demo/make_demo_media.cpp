// make_demo_media DIR [FRAMES]: writes DIR/demo.y4m (320 x 240 at 30
// frames/sec, 4:2:0: a colour gradient that drifts, with a bright ball
// bouncing over it and a bar that grows with the frame number) and
// DIR/demo.wav (44.1 kHz 16-bit stereo tones, a new note every half
// second) of the same length.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kW = 320, kH = 240, kRate = 44100;

// Writes the low 16 bits low byte first, the byte order WAV uses for header fields and samples;
// Word32 writes its low half first in the same way.
void Word16(std::FILE* f, uint32_t v) {
  std::fputc(int(v & 255), f);
  std::fputc(int((v >> 8) & 255), f);
}
void Word32(std::FILE* f, uint32_t v) {
  Word16(f, v & 0xFFFF);
  Word16(f, v >> 16);
}

// Rounds to the nearest value and clamps it to 0..255: 254.6 gives 255 and -3 gives 0.
uint8_t Clamp(double v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_demo_media DIR [FRAMES]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int frames = argc > 2 ? std::atoi(argv[2]) : 150;
  if (frames <= 0 || frames > 100000) return 2;
  std::FILE* y4m = std::fopen((dir + "/demo.y4m").c_str(), "wb");
  if (!y4m) return 1;
  std::fprintf(y4m, "YUV4MPEG2 W%d H%d F30:1 Ip A1:1 C420jpeg\n", kW, kH);
  // In 4:2:0, each chroma plane is 160 x 120, a quarter of the 320 x 240 luma plane.
  std::vector<uint8_t> y(kW * kH), u(kW * kH / 4), v(kW * kH / 4);
  for (int f = 0; f < frames; ++f) {
    const double t = f / 30.0;
    const double bx = 40 + (kW - 80) * (0.5 + 0.5 * std::sin(t * 2.1));
    const double by = 40 + (kH - 80) * std::fabs(std::cos(t * 3.3));
    for (int j = 0; j < kH; ++j)
      for (int i = 0; i < kW; ++i) {
        double l = 60 + 100 * (0.5 + 0.5 * std::sin((i + f * 2) * 0.02 + j * 0.01));
        const double dx = i - bx, dy = j - by;
        if (dx * dx + dy * dy < 30 * 30) l = 235;
        // The bar fills the bottom 12 rows out to f * 320 / frames pixels. Frame 75 of 150 gives
        // 160, and the last frame stops just short of the full width.
        if (j >= kH - 12 && i < (f * kW) / frames) l = 200;
        y[j * kW + i] = Clamp(l);
      }
    for (int j = 0; j < kH / 2; ++j)
      for (int i = 0; i < kW / 2; ++i) {
        u[j * kW / 2 + i] = Clamp(128 + 60 * std::sin(i * 0.03 + t));
        v[j * kW / 2 + i] = Clamp(128 + 60 * std::cos(j * 0.04 - t));
      }
    std::fputs("FRAME\n", y4m);
    std::fwrite(y.data(), 1, y.size(), y4m);
    std::fwrite(u.data(), 1, u.size(), y4m);
    std::fwrite(v.data(), 1, v.size(), y4m);
  }
  std::fclose(y4m);

  std::FILE* wav = std::fopen((dir + "/demo.wav").c_str(), "wb");
  if (!wav) return 1;
  // This gives as many samples as the video is long: 150 frames give 150 * 44100 / 30 = 220500.
  // The product is taken in 64 bits because 100000 * 44100 overflows 32 bits.
  const uint32_t samples = uint32_t(uint64_t(frames) * kRate / 30);
  const uint32_t bytes = samples * 4;
  std::fputs("RIFF", wav);
  // The RIFF size counts everything after this field: the 36 header bytes up to the samples, plus
  // the samples.
  Word32(wav, 36 + bytes);
  std::fputs("WAVEfmt ", wav);
  Word32(wav, 16);
  // Format 1 is PCM. Then come 2 channels, the rate, bytes per second (44100 * 4 = 176400), 4
  // bytes per sample frame and 16 bits.
  Word16(wav, 1);
  Word16(wav, 2);
  Word32(wav, kRate);
  Word32(wav, kRate * 4);
  Word16(wav, 4);
  Word16(wav, 16);
  std::fputs("data", wav);
  Word32(wav, bytes);
  const double notes[] = {261.63, 329.63, 392.0, 523.25, 392.0, 329.63};
  for (uint32_t n = 0; n < samples; ++n) {
    const double t = double(n) / kRate;
    // t * 2 steps once every half second, so the six notes cycle every 3 seconds.
    const double hz = notes[int(t * 2) % 6];
    const double within = std::fmod(t, 0.5);
    // Each note decays from 1 down to e^-2, about 0.135, by the end of its half second.
    const double env = std::exp(-within * 4);
    const double s = 0.3 * env * std::sin(2 * 3.14159265358979 * hz * t);
    // Samples reach at most 0.3 * 32767, about 9830, so the casts stay in range; the right channel
    // is 0.8 times the left.
    const int16_t left = int16_t(s * 32767), right = int16_t(s * 0.8 * 32767);
    Word16(wav, uint16_t(left));
    Word16(wav, uint16_t(right));
  }
  std::fclose(wav);
  std::printf("make_demo_media: %s/demo.y4m and %s/demo.wav, %d frames\n", dir.c_str(), dir.c_str(),
              frames);
  return 0;
}
