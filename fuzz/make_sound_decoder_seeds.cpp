// Writes the sound decoder's fuzz seeds: for a few tracks, the two track bytes
// of the fuzz target followed by three frames of our encoder.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/sound/sound_encoder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sound_decoder_seeds <folder>\n");
    return 2;
  }
  struct Track {
    uint8_t rateIndex;  // into the fuzz target's rate table
    uint32_t rate, channels, flags, level;
    bool times5 = false;  // the rate is five times the table's
  };
  // The second seed byte holds channels minus one in bit 0, the flags in bit 1 and times5 in bit
  // 2, so {3, 110250, 2, 1, 0, true} gives index 3 and byte 7, and the fuzz target reads 22050
  // times 5, which is 110250.
  const Track tracks[] = {{0, 8000, 1, 1, 0},         {0, 8000, 2, 0, 2},
                          {3, 22050, 1, 0, 1},        {3, 22050, 2, 1, 0},
                          {5, 44100, 2, 1, 3},        {5, 44100, 2, 0, 0},
                          {6, 48000, 1, 1, 5},        {4, 32000, 1, 0, 0},
                          {3, 110250, 2, 1, 0, true}, {6, 240000, 1, 0, 0, true}};
  int written = 0;
  for (const Track& t : tracks) {
    VexaAudioEncoder* e = VexaAudioEncoderOpen(t.rate, t.channels, t.flags);
    if (!e) return 1;
    std::vector<uint8_t> seed = {t.rateIndex,
                                 uint8_t((t.channels - 1) | (t.flags << 1) | (t.times5 ? 4 : 0))};
    // The sample count runs on across all three frames, so the tone continues from one frame into
    // the next.
    uint32_t sample = 0;
    for (int frame = 0; frame < 3; ++frame) {
      uint32_t room = 0;
      // Room comes back in bytes, so the loop fills room / 2 interleaved 16-bit samples.
      int16_t* at = VexaAudioEncoderInput(e, &room);
      for (uint32_t i = 0; i < room / 2; ++i, ++sample) {
        // The integer division by channels makes both samples of a stereo pair share one time: in
        // stereo at 8000 Hz, samples 4 and 5 both give 2 / 8000 s.
        double s = sample / t.channels / double(t.rate);
        at[i] = int16_t(6000 * std::sin(2 * 3.14159265 * 440 * s) +
                        2000 * std::sin(2 * 3.14159265 * 3100 * s));
      }
      const uint8_t* coded = nullptr;
      uint32_t bytes = 0;
      // The whole buffer is coded at the track's level, and the coded bytes of each frame are
      // appended to the seed in order.
      VexaAudioEncode(e, room, t.level, &coded, &bytes, nullptr);
      seed.insert(seed.end(), coded, coded + bytes);
    }
    VexaAudioEncoderClose(e);
    // Each name combines rate, channels and "_dct" or "_dft", for example 8000_1_dct.bin, and no
    // two tracks share one.
    std::string name = std::string(argv[1]) + "/" + std::to_string(t.rate) + "_" +
                       std::to_string(t.channels) + (t.flags ? "_dct" : "_dft") + ".bin";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(seed.data(), 1, seed.size(), f);
    std::fclose(f);
    ++written;
  }
  std::printf("wrote %d seeds\n", written);
  return 0;
}
