/*
 * Builds WAV, format-chunk and sample bytes in memory for tests, writes them to disk, and drains
 * an SFile. FormatBody feeds ExtensibleFormatBody and PcmWave, whose chunks WaveBytes frames;
 * Signal and Samples16 make sample data for the data chunk.
 */
#include "sound_files.h"

#include <cmath>
#include <cstdio>

namespace soundtest {
namespace {
// Little-endian: least significant byte first.
void Word(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Half(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
}  // namespace

std::vector<uint8_t> FormatBody(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                                uint32_t extraBytes) {
  std::vector<uint8_t> b;
  Half(b, format);
  Half(b, channels);
  Word(b, rate);
  // Byte rate then block align, e.g. 44100 Hz, 2 channels, 16 bits gives 176400 and 4.
  Word(b, rate * channels * bits / 8);
  Half(b, channels * bits / 8);
  Half(b, bits);
  // Extra zero bytes go after the sixteen standard bytes.
  b.resize(b.size() + extraBytes, 0);
  return b;
}

std::vector<uint8_t> ExtensibleFormatBody(uint16_t channels, uint32_t rate, uint16_t bits,
                                          uint16_t validBits, uint32_t subFormat,
                                          uint16_t extraSize) {
  std::vector<uint8_t> b = FormatBody(0xFFFE, channels, rate, bits);
  Half(b, 22 + extraSize);  // cbSize
  Half(b, validBits);
  Word(b, channels == 2 ? 3 : 4);  // front left and right, or front centre
  Word(b, subFormat);
  // Fixed bytes that follow the 4-byte subFormat to complete its GUID.
  const uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  b.insert(b.end(), tail, tail + 12);
  b.resize(b.size() + extraSize, 0);
  return b;
}

std::vector<uint8_t> WaveBytes(const std::vector<WaveChunk>& chunks) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const WaveChunk& c : chunks) {
    b.insert(b.end(), c.id.begin(), c.id.end());
    Word(b, c.lengthOverride >= 0 ? uint32_t(c.lengthOverride) : uint32_t(c.body.size()));
    b.insert(b.end(), c.body.begin(), c.body.end());
    // Odd bodies of other chunks get one zero pad byte that the stored length excludes; "fmt " and
    // "data" are never padded.
    if (c.id != "fmt " && c.id != "data" && (c.body.size() & 1)) b.push_back(0);
  }
  // The RIFF length counts everything after its own 8-byte id and length, so it is patched in once
  // all chunks are appended.
  const uint32_t length = uint32_t(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(length >> (8 * i));
  return b;
}

std::vector<uint8_t> PcmWave(uint32_t rate, uint16_t bits, uint16_t channels,
                             const std::vector<uint8_t>& pcm) {
  return WaveBytes({{"fmt ", FormatBody(1, channels, rate, bits)}, {"data", pcm}});
}

bool WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  // An empty vector skips fwrite; fclose is still checked so a failed flush reports false.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> Samples16(const std::vector<int16_t>& v) {
  std::vector<uint8_t> b;
  for (int16_t s : v) Half(b, uint16_t(s));
  return b;
}

std::vector<int16_t> Signal(size_t n, uint32_t seed) {
  std::vector<int16_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // A sine of amplitude 9000 plus noise from the top byte in -128..127, so values stay within
    // int16.
    v[i] = int16_t(std::lrint(9000 * std::sin(double(i) * 0.031 * (1 + seed % 3))) +
                   int32_t(x >> 24) - 128);
  }
  return v;
}

std::vector<uint8_t> ReadAll(SFile* s, uint32_t chunk) {
  std::vector<uint8_t> out, buf(chunk);
  // The guard ends the loop even if SFileGet never returns zero.
  for (int guard = 0; guard < 1000000; ++guard) {
    const uint32_t n = SFileGet(s, buf.data(), chunk);
    if (n == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

}  // namespace soundtest
