// The host's WAV reader over chunk sizes that a 32-bit seek would wrap: a
// chunk skipped in 64-bit arithmetic that runs past the file ends the search
// ("has no PCM data") instead of seeking back onto the same chunk for ever,
// and the valid file beside each hostile one still delivers its samples.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "temp_dir.h"

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Chunk(std::vector<uint8_t>& b, const char* tag, uint32_t size,
           const std::vector<uint8_t>& body) {
  b.insert(b.end(), tag, tag + 4);
  Put32(b, size);
  b.insert(b.end(), body.begin(), body.end());
}

// A 16-bit mono WAV of 1,000 samples (value i), with a chunk of the given
// tag, claimed size and real length before its "fmt " (none for an empty
// tag), and its "fmt " chunk's claimed size.
std::vector<uint8_t> Wav(const char* before, uint32_t beforeSize, uint32_t beforeBytes,
                         uint32_t formatSize = 16) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  if (*before) Chunk(b, before, beforeSize, std::vector<uint8_t>(beforeBytes, 0));
  Chunk(b, "fmt ", formatSize, {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0});
  std::vector<uint8_t> data;
  for (uint32_t i = 0; i < 1000; ++i) {
    data.push_back(static_cast<uint8_t>(i));
    data.push_back(static_cast<uint8_t>(i >> 8));
  }
  Chunk(b, "data", 2000, data);
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  std::memcpy(b.data() + 4, &riff, 4);
  return b;
}

TEST(HostWav, ChunkSizesPastTheFileEndTheSearchAndValidSkipsStillRead) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool reads;
  };
  const Case cases[] = {
      {"plain", Wav("", 0, 0), true},
      {"JUNK of 6 bytes", Wav("JUNK", 6, 6), true},
      {"odd LIST of 5 bytes and its pad", Wav("LIST", 5, 6), true},
      {"JUNK of 0xFFFFFFF8", Wav("JUNK", 0xFFFFFFF8u, 4), false},
      {"LIST of 0xFFFFFFFF", Wav("LIST", 0xFFFFFFFFu, 4), false},
      {"JUNK of 0x7FFFFFFF", Wav("JUNK", 0x7FFFFFFFu, 4), false},
      {"JUNK of 0x80000000", Wav("JUNK", 0x80000000u, 4), false},
      {"fmt of 0xFFFFFFF8", Wav("", 0, 0, 0xFFFFFFF8u), false},
      {"fmt of 0x80000010", Wav("", 0, 0, 0x80000010u), false},
  };
  vexatest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir.File("sound.wav");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, c.file.data(), c.file.size()));
    vexahost::WavSound wav;
    std::string error;
    ASSERT_EQ(vexahost::OpenWav(name, &wav, &error), c.reads) << error;
    if (!c.reads) {
      EXPECT_NE(error.find("has no PCM data"), std::string::npos) << error;
      continue;
    }
    std::vector<uint8_t> got(4000);
    ASSERT_EQ(wav.Read(got.data(), 4000), 2000u);
    for (uint32_t i = 0; i < 1000; ++i)
      ASSERT_EQ(got[2 * i] | got[2 * i + 1] << 8, static_cast<int>(i)) << "sample " << i;
  }
}

}  // namespace
