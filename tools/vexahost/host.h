// vexahost: the command-line host of the encoder library. Encoding uses only
// vexamake.h and the library's exports; decoding goes through the decoder
// library.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vexahost {

// A source of BGRA pictures (blue, green, red, alpha; rows top to bottom).
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // Reads the next picture into bgra (width x height x 4 bytes); false at the end.
  virtual bool Next(std::vector<uint8_t>& bgra) = 0;
  uint32_t width = 0, height = 0;
  uint32_t rateNumerator = 0, rateDenominator = 0;  // 0 when the source does not say
  uint32_t frames = 0;                              // 0 when unknown
};

// Opens INPUT: a .y4m file (4:2:0), a folder of .bmp files (name order), or a
// raw BGRA file (width and height needed). Null with *error set on failure.
std::unique_ptr<PictureSource> OpenPictureSource(const std::string& input, uint32_t width,
                                                 uint32_t height, std::string* error);

// BT.601 limited range, as the clips are made: one I420 picture to BGRA.
void I420ToBgra(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t width,
                uint32_t height, uint8_t* bgra);

// A WAV file's PCM, delivered as 16-bit samples.
struct WavSound {
  std::FILE* file = nullptr;
  uint32_t rate = 0, channels = 0, bits = 0;
  uint64_t dataLeft = 0;  // bytes of the data chunk not yet read
  ~WavSound();
  // Fills up to bytes bytes of 16-bit PCM; returns the count.
  uint32_t Read(uint8_t* out, uint32_t bytes);
};
bool OpenWav(const std::string& name, WavSound* wav, std::string* error);

// Writes a 16-bit PCM WAV file: header first, data appended, sizes at the end.
class WavWriter {
 public:
  bool Open(const std::string& name, uint32_t rate, uint32_t channels);
  void Write(const void* data, uint32_t bytes);
  bool Close();
  ~WavWriter();

 private:
  std::FILE* file_ = nullptr;
  uint64_t bytes_ = 0;
  bool failed_ = false;
};

int Encode(int argc, char** argv);
int Decode(int argc, char** argv);
void PrintUsage(std::FILE* out);

// Unsigned decimal, whole text; false when it is not one.
bool ParseNumber(const char* text, uint64_t* value);

}  // namespace vexahost
