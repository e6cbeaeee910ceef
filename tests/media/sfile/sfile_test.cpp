// The sound input: WAV and raw probing, conversion goldens, ranges, lists and
// sequences, Kavrin and Vexa sound tracks, and the command line.
#include "media/sfile/sfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "avi_clip.h"
#include "kavrin/kavin.h"
#include "kavrin_writer.h"
#include "pe_writer.h"
#include "sound_files.h"
#include "sound_movie.h"
#include "temp_dir.h"

using namespace soundtest;

namespace {

// Collects only kind 2 texts, the error messages; the failure cases below expect exactly one such
// message.
std::vector<std::string> messages;
int32_t VEXA_WINAPI Collect(const char* text, uint32_t kind) {
  if (kind == 2) messages.push_back(text ? text : "");
  return 0;
}

// Each test starts with an empty message list and its own temporary directory; Put writes a file
// there and returns its full path.
class SFileTest : public ::testing::Test {
 protected:
  void SetUp() override { messages.clear(); }
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
  }
  // The arguments pass through in the order SFileOpen takes them; the tests show that a 0 rate,
  // bit depth or channel count delivers the source's own value.
  SFile* Open(const std::string& name, uint32_t rate = 0, uint32_t bits = 0, uint32_t ch = 0,
              int32_t start = 0, int32_t end = 0, int32_t track = 0, uint32_t raw = 0,
              uint32_t offset = 0) {
    return SFileOpen(name.c_str(), rate, bits, ch, start, end, track, raw, offset, 0, Collect);
  }
  vexatest::TempDir dir;
};

// Bytes i × 7 + 3 (3, 10, 17, …), so neighbouring bytes differ and a shifted or dropped byte shows
// up in a comparison.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

// Each case assembles a RIFF WAVE file from the listed chunks; the optional third chunk field is
// the declared length when it differs from the body, as in the data chunk claiming 5000 bytes
// while 1000 are present.
TEST_F(SFileTest, WaveTable) {
  const std::vector<uint8_t> pcm = Ramp(1000);
  struct Case {
    const char* what;
    std::vector<WaveChunk> chunks;
    bool opens;
    size_t delivered;
    uint32_t rate, bits, channels;
  };
  std::vector<uint8_t> odd = {1, 2, 3};
  const std::vector<Case> cases = {
      {"8-bit mono", {{"fmt ", FormatBody(1, 1, 8000, 8)}, {"data", pcm}}, true, 1000, 8000, 8, 1},
      {"16-bit stereo",
       {{"fmt ", FormatBody(1, 2, 44100, 16)}, {"data", pcm}},
       true,
       1000,
       44100,
       16,
       2},
      {"odd LIST chunk before fmt",
       {{"LIST", odd}, {"fmt ", FormatBody(1, 1, 11025, 8)}, {"data", pcm}},
       true,
       1000,
       11025,
       8,
       1},
      {"fmt of 18 bytes, next chunk unrounded",
       {{"fmt ", FormatBody(1, 1, 22050, 16, 2)}, {"fact", {0, 0, 0, 0}}, {"data", pcm}},
       true,
       1000,
       22050,
       16,
       1},
      {"data longer than the file",
       {{"fmt ", FormatBody(1, 1, 8000, 8)}, {"data", pcm, 5000}},
       true,
       1000,
       8000,
       8,
       1},
      {"IEEE float", {{"fmt ", FormatBody(3, 1, 8000, 32)}, {"data", pcm}}, false, 0, 0, 0, 0},
      {"12-bit", {{"fmt ", FormatBody(1, 1, 8000, 12)}, {"data", pcm}}, false, 0, 0, 0, 0},
      {"rate 0", {{"fmt ", FormatBody(1, 1, 0, 8)}, {"data", pcm}}, false, 0, 0, 0, 0},
      {"chunk past the end",
       {{"JUNK", odd, 100000}, {"fmt ", FormatBody(1, 1, 8000, 8)}},
       false,
       0,
       0,
       0,
       0},
      {"no data chunk", {{"fmt ", FormatBody(1, 1, 8000, 8)}}, false, 0, 0, 0, 0},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    // A name per case: the platform's media readers may keep a refused file open.
    const std::string name = Put("in" + std::to_string(serial++) + ".wav", WaveBytes(c.chunks));
    SFile* s = Open(name);
    ASSERT_EQ(s != nullptr, c.opens);
    if (!s) {
      ASSERT_EQ(messages.size(), 1u);
      // Only the float and 12-bit cases get a refusal that names the sound; rate 0, a chunk
      // running past the end and a missing data chunk all get the plain message.
      const std::string what = std::string(c.what) == "IEEE float" ? "IEEE float (format 0x0003)"
                               : std::string(c.what) == "12-bit"
                                   ? "1-channel 12-bit PCM (12 valid bits)"
                                   : "";
      EXPECT_EQ(messages[0], what.empty() ? "Error opening the audio input file."
                                          : "Error opening the audio input file: the WAV file "
                                            "holds " +
                                                what +
                                                " sound, which is not read (only PCM of 8, 16, "
                                                "24 or 32 bits in 1 or 2 channels is).");
      continue;
    }
    EXPECT_STREQ(s->kindText, "Wave");
    EXPECT_EQ(s->kind, kSFileWave);
    EXPECT_EQ(s->outRate, c.rate);
    EXPECT_EQ(s->outBits, c.bits);
    EXPECT_EQ(s->outChannels, c.channels);
    // Reads in 333-byte requests, which do not divide 1000, so the final request is partly filled.
    const std::vector<uint8_t> got = ReadAll(s, 333);
    EXPECT_EQ(got.size(), c.delivered);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), pcm.begin()));
    // end turns to 1 once every byte has been delivered.
    EXPECT_EQ(s->end, 1u);
    SFileClose(s);
  }
}

// Samples of `bytes` bytes each, little-endian, from values left-justified
// in `valid` bits: what a writer of that form stores.
std::vector<uint8_t> Stored(const std::vector<int32_t>& values, uint32_t bytes, uint32_t valid) {
  std::vector<uint8_t> out;
  for (int32_t v : values) {
    // Left-justifies the value in the container: for 4 bytes holding 12 valid bits the shift is
    // 20, so −2048 is stored as the bytes 00 00 00 80.
    const uint32_t word = static_cast<uint32_t>(v) << (8 * bytes - valid);
    for (uint32_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  return out;
}

// What the sound input must deliver as 16-bit samples: the top 16 bits of
// each stored sample (8-bit samples as (byte - 128) x 256).
std::vector<uint8_t> Top16(const std::vector<uint8_t>& stored, uint32_t bytes) {
  std::vector<int16_t> v;
  // For wider samples the last two little-endian bytes are the top 16 bits; an 8-bit byte of 0x80
  // maps to 0 and 0xFF to 32512.
  for (size_t i = 0; i + bytes <= stored.size(); i += bytes)
    v.push_back(bytes == 1
                    ? static_cast<int16_t>((stored[i] - 128) * 256)
                    : static_cast<int16_t>(stored[i + bytes - 2] | stored[i + bytes - 1] << 8));
  return Samples16(v);
}

TEST_F(SFileTest, ExtensibleAndWidePcmWavesAreReadAndOtherSoundIsNamed) {
  std::vector<int32_t> wide, narrow;
  for (int i = 0; i < 600; ++i) {
    // Values stepped by 40503 modulo 2^24 and shifted to −8388608..8388607, so every part of the
    // 24-bit range appears.
    wide.push_back(static_cast<int32_t>((i * 40503) % 16777216) - 8388608);  // 24-bit values
    narrow.push_back((i * 37) % 4096 - 2048);                                // 12-bit values
  }
  const std::vector<int16_t> signal = Signal(600);
  const std::vector<uint8_t> pcm16 = Samples16(signal), pcm8 = Ramp(600);
  struct Case {
    const char* what;
    std::vector<uint8_t> format;
    std::vector<uint8_t> data;
    // A byte count of 0 marks a case that must be refused with a message naming `refused`.
    uint32_t bytes;  // of a sample as stored; 0: refused
    uint32_t channels;
    const char* refused;  // what the refusal names
  };
  std::vector<Case> cases = {
      {"extensible 16-bit stereo", ExtensibleFormatBody(2, 44100, 16, 16, 1), pcm16, 2, 2, nullptr},
      {"extensible 24-bit mono", ExtensibleFormatBody(1, 48000, 24, 24, 1), Stored(wide, 3, 24), 3,
       1, nullptr},
      {"extensible 24-bit stereo, valid bits 0", ExtensibleFormatBody(2, 48000, 24, 0, 1),
       Stored(wide, 3, 24), 3, 2, nullptr},
      {"extensible 32-bit container of 12 valid bits", ExtensibleFormatBody(2, 32000, 32, 12, 1),
       Stored(narrow, 4, 12), 4, 2, nullptr},
      {"extensible 32-bit with a longer cbSize", ExtensibleFormatBody(1, 8000, 32, 32, 1, 6),
       Stored(wide, 4, 24), 4, 1, nullptr},
      {"extensible 8-bit", ExtensibleFormatBody(1, 8000, 8, 8, 1), pcm8, 1, 1, nullptr},
      {"plain 24-bit", FormatBody(1, 2, 96000, 24), Stored(wide, 3, 24), 3, 2, nullptr},
      {"plain 32-bit", FormatBody(1, 1, 44100, 32), Stored(wide, 4, 24), 4, 1, nullptr},
      {"extensible IEEE float", ExtensibleFormatBody(2, 44100, 32, 32, 3), pcm16, 0, 0,
       "extensible IEEE float (format 0x0003)"},
      {"extensible A-law", ExtensibleFormatBody(1, 8000, 8, 8, 6), pcm8, 0, 0,
       "extensible A-law (format 0x0006)"},
      {"extensible of six channels", ExtensibleFormatBody(6, 48000, 16, 16, 1), pcm16, 0, 0,
       "extensible 6-channel 16-bit PCM (16 valid bits)"},
      {"extensible of more valid bits than stored", ExtensibleFormatBody(1, 48000, 16, 20, 1),
       pcm16, 0, 0, "extensible 1-channel 16-bit PCM (20 valid bits)"},
      {"extensible without its sub-format", FormatBody(0xFFFE, 2, 44100, 16, 2), pcm16, 0, 0,
       "an extensible format without its sub-format"},
  };
  {  // A sub-format outside the standard form is named by its GUID.
    std::vector<uint8_t> f = ExtensibleFormatBody(2, 44100, 16, 16, 1);
    // Changing one byte inside the sub-format GUID takes it out of the standard form, and the
    // refusal prints the GUID exactly as it was read.
    f[28 + 4] = 0x11;
    cases.push_back({"extensible of a private sub-format", f, pcm16, 0, 0,
                     "the extensible sub-format {00000001-0000-0010-1100-00AA00389B71}"});
  }
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    const std::string name = Put("x" + std::to_string(serial++) + ".wav",
                                 WaveBytes({{"fmt ", c.format}, {"data", c.data}}));
    SFile* s = Open(name);
    if (!c.bytes) {
      EXPECT_EQ(s, nullptr);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0],
                std::string("Error opening the audio input file: the WAV file holds ") + c.refused +
                    " sound, which is not read (only PCM of 8, 16, 24 or 32 bits in 1 "
                    "or 2 channels is).");
      // SFileClose takes null, so the refused case needs no branch of its own.
      SFileClose(s);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->srcBits, 8 * c.bytes);
    EXPECT_EQ(s->srcChannels, c.channels);
    EXPECT_EQ(s->outBits, c.bytes == 1 ? 8u : 16u);  // wider samples come as 16 bits
    // total counts only whole frames of all channels; any bytes left after the last full frame are
    // dropped.
    EXPECT_EQ(s->total, c.data.size() / (c.bytes * c.channels) * c.bytes * c.channels);
    const std::vector<uint8_t> want =
        c.bytes == 1
            ? c.data
            : Top16(std::vector<uint8_t>(c.data.begin(), c.data.begin() + s->total), c.bytes);
    EXPECT_EQ(ReadAll(s, 333), want);
    SFileClose(s);
    // 8 bits asked for: L / 256 - 128 of the same 16-bit samples.
    if (c.bytes > 1) {
      s = Open(name, 0, 8);
      ASSERT_NE(s, nullptr);
      std::vector<uint8_t> eight;
      // Worked example of the 8-bit form: a 16-bit −1 gives −1 / 256 = 0 (truncated toward zero),
      // minus 128 is −128, stored as 0x80.
      for (size_t i = 0; i + 1 < want.size(); i += 2)
        eight.push_back(
            static_cast<uint8_t>(static_cast<int16_t>(want[i] | want[i + 1] << 8) / 256 - 128));
      EXPECT_EQ(ReadAll(s), eight);
      SFileClose(s);
    }
  }
  // Inside a list, beside a 16-bit file.
  const std::string wide24 =
      Put("wide.wav", WaveBytes({{"fmt ", ExtensibleFormatBody(1, 8000, 24, 24, 1)},
                                 {"data", Stored(wide, 3, 24)}}));
  const std::string plain = Put("plain.wav", PcmWave(8000, 16, 1, pcm16));
  const std::string list = Put("wide.lst", std::vector<uint8_t>());
  const std::string text = wide24 + "\n" + plain + "\n";
  ASSERT_TRUE(WriteBytes(list, std::vector<uint8_t>(text.begin(), text.end())));
  // A list that mixes a 24-bit file and a 16-bit file delivers both at 16 bits, one after the
  // other, and total is the sum of both parts.
  SFile* s = Open(list);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->outBits, 16u);
  std::vector<uint8_t> both = Top16(Stored(wide, 3, 24), 3);
  both.insert(both.end(), pcm16.begin(), pcm16.end());
  EXPECT_EQ(s->total, both.size());
  EXPECT_EQ(ReadAll(s), both);
  SFileClose(s);
}

TEST_F(SFileTest, NameWithoutExtensionTakesWav) {
  Put("tone.wav", PcmWave(8000, 8, 1, Ramp(10)));
  // The open retries with ".wav" appended, and s->name then holds the name that actually opened.
  SFile* s = Open(dir.File("tone"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s->name), dir.File("tone.wav"));
  SFileClose(s);
}

TEST_F(SFileTest, RawPcm) {
  const std::string name = Put("sound.raw", Ramp(100));
  // 16-bit stereo at 11025 Hz from offset 20.
  SFile* s = Open(name, 0, 0, 0, 0, 0, 0, 11025 * 8 + 3, 20);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->srcRate, 11025u);
  EXPECT_EQ(s->srcBits, 16u);
  EXPECT_EQ(s->srcChannels, 2u);
  const auto got = ReadAll(s);
  const auto ramp = Ramp(100);
  EXPECT_EQ(got, std::vector<uint8_t>(ramp.begin() + 20, ramp.end()));
  SFileClose(s);
  // A layout word without a rate is refused with the reader's text.
  messages.clear();
  // A bare layout code 6 carries no rate, and the open fails.
  EXPECT_EQ(Open(name, 0, 0, 0, 0, 0, 0, 6), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Error opening the audio input file.");
  // An empty raw file opens empty.
  s = Open(Put("empty.raw", {}), 0, 0, 0, 0, 0, 0, 8000 * 8);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->total, 0u);
  EXPECT_EQ(s->end, 1u);
  SFileClose(s);
}

// Conversion goldens worked out by hand from the conversion rules.
TEST_F(SFileTest, ConversionGoldens) {
  {  // 22050 mono 8-bit read as 44100 16-bit stereo: interpolated, duplicated.
    // Worked through by hand: each 8-bit byte b becomes (b − 128) × 256, so 128, 130, 140 and 100
    // become 0, 512, 3072 and −7168; doubling the rate puts the average of a sample and the next
    // one after it (1792 between 512 and 3072), and the single channel is copied to both.
    SFile* s =
        Open(Put("a.wav", PcmWave(22050, 8, 1, {128, 130, 140, 100, 128, 128})), 44100, 16, 2);
    ASSERT_NE(s, nullptr);
    const auto got = ReadAll(s);
    std::vector<int16_t> l;
    for (size_t i = 0; i + 3 < got.size(); i += 4) {
      l.push_back(int16_t(got[i] | got[i + 1] << 8));
      EXPECT_EQ(got[i], got[i + 2]);
      EXPECT_EQ(got[i + 1], got[i + 3]);
    }
    const std::vector<int16_t> want = {0, 512, (512 + 3072) / 2, 3072, (3072 - 7168) / 2, -7168};
    ASSERT_GE(l.size(), want.size());
    EXPECT_EQ(std::vector<int16_t>(l.begin(), l.begin() + 6), want);
    SFileClose(s);
  }
  {  // 44100 16-bit mono read at 22050 averages pairs (truncating).
    // Pairs are averaged with truncation toward zero: (10 + 21) / 2 = 15, (−3 − 4) / 2 = −3, and
    // (100 + 0) / 2 = 50.
    SFile* s =
        Open(Put("b.wav", PcmWave(44100, 16, 1, Samples16({10, 21, -3, -4, 100, 0}))), 22050);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadAll(s), Samples16({15, -3, 50}));
    SFileClose(s);
  }
  {  // Stereo to mono: averaged only where the channels differ.
    // Channels −3 and −4 differ and average to −3; 7 and 7 pass through as 7; 1000 and −1000
    // average to 0.
    SFile* s =
        Open(Put("c.wav", PcmWave(8000, 16, 2, Samples16({-3, -4, 7, 7, 1000, -1000}))), 0, 0, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadAll(s), Samples16({-3, 7, 0}));
    SFileClose(s);
  }
  {  // 16 to 8 bits: L / 256 - 128, truncating.
    // Traced: −1 gives 0 − 128, stored 0x80; −256 gives −1 − 128 = −129, stored 0x7F; 32767 gives
    // 127 − 128 = −1, stored 0xFF; −32768 gives −256, stored 0x00; 255 gives 0x80.
    SFile* s =
        Open(Put("d.wav", PcmWave(8000, 16, 1, Samples16({-1, -256, 32767, -32768, 255}))), 0, 8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadAll(s), (std::vector<uint8_t>{0x80, 0x7F, 0xFF, 0x00, 0x80}));
    SFileClose(s);
  }
  {  // A request below one output block gives 0.
    // A 16-bit stereo block is 4 bytes: a 3-byte request yields 0, and a 7-byte request is cut
    // down to one block of 4.
    SFile* s = Open(Put("e.wav", PcmWave(8000, 16, 2, Samples16({1, 2, 3, 4}))));
    ASSERT_NE(s, nullptr);
    uint8_t b[8];
    EXPECT_EQ(SFileGet(s, b, 3), 0u);
    EXPECT_EQ(SFileGet(s, b, 7), 4u);
    SFileClose(s);
  }
}

TEST_F(SFileTest, ConversionKeepsLength) {
  // Rates up and down keep the duration within a sample.
  const auto pcm = Samples16(Signal(44100));
  const std::string name = Put("f.wav", PcmWave(44100, 16, 1, pcm));
  for (uint32_t rate : {8000u, 22050u, 32000u, 48000u, 96000u}) {
    SCOPED_TRACE(rate);
    SFile* s = Open(name, rate, 16, 1);
    ASSERT_NE(s, nullptr);
    const auto got = ReadAll(s, 1000);
    // The look-ahead sample of up-sampling ends the source one sample early.
    EXPECT_NEAR(double(got.size() / 2), double(rate), 1.0 + 2.0 * rate / 44100);
    SFileClose(s);
  }
}

// 1000 Hz 8-bit mono: one byte per millisecond.
TEST_F(SFileTest, RangeTable) {
  const auto pcm = Ramp(1000);
  const std::string name = Put("r.wav", PcmWave(1000, 8, 1, pcm));
  struct Case {
    int32_t start, end;
    size_t from, count;
  };
  // At 1 byte per ms: a start past the end (2000) plays the whole file; start equal to end plays
  // nothing; an end before the start (500, 100) plays from the start to the end of the file; here
  // −5..−10 selects bytes 5 to 9.
  const Case cases[] = {
      {0, 0, 0, 1000},       {100, 0, 100, 900}, {100, 300, 100, 200},
      {0, 250, 0, 250},      {300, 300, 0, 0},   {2000, 0, 0, 1000},
      {2000, 2500, 0, 1000}, {-5, -10, 5, 5},    {500, 100, 500, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    SFile* s = Open(name, 0, 0, 0, c.start, c.end);
    ASSERT_NE(s, nullptr);
    // When the range is empty, end is set to 1 right at the open.
    EXPECT_EQ(s->end, c.count == 0 ? 1u : 0u);
    const auto got = ReadAll(s, 64);
    EXPECT_EQ(got, std::vector<uint8_t>(pcm.begin() + c.from, pcm.begin() + c.from + c.count));
    // A reset goes back to the range start, not to the start of the file, since the second read
    // must match the first.
    SFileReset(s);
    EXPECT_EQ(ReadAll(s, 64), got);
    SFileClose(s);
  }
}

TEST_F(SFileTest, SequencePlaysThreeFilesTwiceAcrossReset) {
  std::vector<uint8_t> all;
  // Writes 004.wav to 008.wav, file n holding 50 + n bytes of the value n × 20; only 005 to 007
  // make up the expected sound, 55 + 56 + 57 = 168 bytes.
  for (int n = 4; n <= 8; ++n) {
    const auto pcm = std::vector<uint8_t>(50 + n, uint8_t(n * 20));
    Put("00" + std::to_string(n) + ".wav", PcmWave(8000, 8, 1, pcm));
    if (n >= 5 && n <= 7) all.insert(all.end(), pcm.begin(), pcm.end());
  }
  // The pattern with the range 5-7 selects exactly the entries 005, 006 and 007, reported as a
  // list; the whole sequence plays again after a reset.
  SFile* s = Open(dir.File("???*5-7"));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->kindText, "List");
  EXPECT_EQ(s->total, all.size());
  EXPECT_EQ(ReadAll(s, 40), all);
  SFileReset(s);
  EXPECT_EQ(ReadAll(s, 40), all);
  SFileClose(s);
  // A run without a range names one entry, delivered once.
  s = Open(dir.File("??4"));
  ASSERT_NE(s, nullptr);
  // Only 004 matches, giving its 54 bytes.
  EXPECT_EQ(ReadAll(s).size(), 54u);
  SFileClose(s);
}

TEST_F(SFileTest, ListFileWithRepeatsCommentsAndMixedFormats) {
  const auto a = Ramp(80);
  Put("a.wav", PcmWave(8000, 8, 1, a));
  Put("b.wav", PcmWave(16000, 8, 1, Ramp(40)));  // halves at 8000 Hz
  // The list holds a comment line, CRLF endings, a blank line, a /L2 switch on b.wav and a missing
  // file, which is skipped.
  const std::string list = "# comment\r\n" + dir.File("a.wav") + "\r\n\r\n" + dir.File("b.wav") +
                           " /L2\r\n" + dir.File("missing.wav") + "\r\n";
  const std::string name = Put("x.lst", std::vector<uint8_t>(list.begin(), list.end()));
  SFile* s = Open(name);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSFileList);
  EXPECT_EQ(s->outRate, 8000u);
  // The first entry sets the output rate to 8000, so b's 40 bytes at 16000 Hz come out as 20, and
  // /L2 plays them twice: 80 + 20 + 20 = 120.
  EXPECT_EQ(s->total, 80u + 20u + 20u);
  const auto got = ReadAll(s, 7);
  ASSERT_EQ(got.size(), 120u);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), got.begin()));
  SFileReset(s);
  EXPECT_EQ(ReadAll(s, 1000), got);
  SFileClose(s);
  // A start inside the second entry skips across the first.
  for (int32_t ms : {5, 12, 15}) {  // 8 bytes per ms; 15 ms reaches the end: the whole list
    SCOPED_TRACE(ms);
    s = Open(name, 0, 0, 0, ms);
    ASSERT_NE(s, nullptr);
    // At 8 bytes a ms, 5 ms starts at byte 40 inside a.wav and 12 ms at byte 96, past a.wav's 80
    // bytes, inside the first play of b.wav; 15 ms is 120 bytes, the very end, so the whole list
    // plays.
    const size_t from = ms == 15 ? 0 : size_t(ms) * 8;
    EXPECT_EQ(ReadAll(s, 9), std::vector<uint8_t>(got.begin() + from, got.end()));
    SFileClose(s);
  }
  // A list of nothing readable.
  messages.clear();
  const std::string none = dir.File("missing.wav") + "\n";
  EXPECT_EQ(Open(Put("none.lst", std::vector<uint8_t>(none.begin(), none.end()))), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  // When no entry can be read, the open fails with the list's own message rather than one per
  // entry.
  EXPECT_EQ(messages[0], "No files in the list file.");
  // A list naming itself ends.
  const std::string self = dir.File("self.lst") + "\n";
  // A list that names itself is refused instead of being expanded forever.
  EXPECT_EQ(Open(Put("self.lst", std::vector<uint8_t>(self.begin(), self.end()))), nullptr);
}

TEST_F(SFileTest, KavrinTracksDeliverTheirPcm) {
  vexatest::KavrinWriter w;
  w.width = w.codedRows = 8;
  w.period = 100;                             // 10 frames per second
  // trackWords is indexed from 0, so index 1 is track 2 and index 3 is track 4; the low bits hold
  // the rate.
  w.trackWords[1] = kKavinTrackSound | 8000;  // raw 8-bit mono, track 2
  w.trackWords[3] =
      kKavinTrackSound | kKavinTrackCompressed | kKavinTrack16Bit | kKavinTrackStereo | 22050;
  std::vector<uint8_t> raw, wide;
  for (int f = 0; f < 5; ++f) {
    vexatest::KavrinFrame frame{std::vector<uint8_t>(64, uint8_t(f)), {}, {}};
    const std::vector<uint8_t> r(800, uint8_t(f * 40 + 1));
    // 4410 16-bit values in stereo are 2205 frames, 100 ms at 22050 Hz, matching the 100 ms frame
    // period.
    const std::vector<uint8_t> s = Samples16(Signal(4410, f + 1));
    frame.chunks[1] = vexatest::RawChunk(r);
    frame.chunks[3] = vexatest::CompressedChunk(s, true, true);
    raw.insert(raw.end(), r.begin(), r.end());
    wide.insert(wide.end(), s.begin(), s.end());
    w.frames.push_back(frame);
  }
  const std::string name = Put("clip.kvn", w.Build());
  // Opened by the name without an extension, with track 4 asked for; kindText is empty on this
  // path but "Kavrin" when the file is opened by its own name.
  SFile* s = Open(dir.File("clip"), 0, 0, 0, 0, 0, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSFileKavrin);
  EXPECT_STREQ(s->kindText, "");
  EXPECT_EQ(s->srcRate, 22050u);
  EXPECT_EQ(ReadAll(s), wide);
  SFileReset(s);
  EXPECT_EQ(ReadAll(s, 999), wide);
  SFileClose(s);
  s = Open(name);  // the first track with sound
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->kindText, "Kavrin");
  EXPECT_EQ(ReadAll(s), raw);
  SFileClose(s);
  // Frame ranges: from frame 2 to the end of frame 3 (100 ms frames).
  s = Open(name, 0, 0, 0, -2, -3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadAll(s), std::vector<uint8_t>(raw.begin() + 800, raw.begin() + 2400));
  SFileClose(s);
  // Track 1 has no sound, 9 is past the tracks and −2 is negative; all three fail with the same
  // single message.
  for (int32_t track : {1, 9, -2}) {
    messages.clear();
    EXPECT_EQ(Open(name, 0, 0, 0, 0, 0, track), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "No sound found in the specified Kavrin track.");
  }
}

// A raw track delivers every byte its chunks hold, whatever the frame period
// says (none included) and however long one frame's chunk is.
TEST_F(SFileTest, KavrinRawTracksDeliverEveryByteTheirChunksHold) {
  struct Case {
    const char* what;
    int32_t period;
    uint32_t rate, frames, bytes;
  } cases[] = {
      {"1000 bytes in a frame of 100 ms at 8000 Hz", 100, 8000, 1, 1000},
      {"a total that is no multiple of 4", 40, 8000, 3, 333},
      {"no frame period", 0, 8000, 2, 500},
      {"25 seconds in one frame", 100, 100, 1, 2500},
      {"a stream read frame by frame", 100, 8000, 12, 1999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vexatest::KavrinWriter w;
    w.width = w.codedRows = 8;
    w.period = c.period;
    w.trackWords[0] = kKavinTrackSound | c.rate;
    std::vector<uint8_t> raw;
    for (uint32_t f = 0; f < c.frames; ++f) {
      w.frames.push_back({std::vector<uint8_t>(64, 0), {}, {}});
      // The chunk as other writers make it: its length word counts the PCM
      // alone, unpadded (the frame is padded after the video bits).
      const std::vector<uint8_t> r = Ramp(c.bytes + f);
      std::vector<uint8_t> chunk = {0, 0, 0, 0};
      chunk.insert(chunk.end(), r.begin(), r.end());
      // The stored length is chunk.size(), which counts the 4-byte word itself plus the PCM; it is
      // copied in host byte order.
      const uint32_t length = static_cast<uint32_t>(chunk.size());
      std::memcpy(chunk.data(), &length, 4);
      w.frames.back().chunks[0] = chunk;
      raw.insert(raw.end(), r.begin(), r.end());
    }
    SFile* s = Open(Put("raw.kvn", w.Build()));
    ASSERT_NE(s, nullptr);
    // total comes from the bytes the chunks hold; the period (even 0) and the rate do not enter
    // it, as the 25-second single frame and the 333-byte case show.
    EXPECT_EQ(s->total, raw.size());
    EXPECT_EQ(ReadAll(s), raw);
    SFileClose(s);
  }
}

// A compressed track without a frame period lasts its frames at 15 a second.
TEST_F(SFileTest, KavrinCompressedTrackWithoutAPeriodLastsFifteenFramesASecond) {
  vexatest::KavrinWriter w;
  w.width = w.codedRows = 8;
  w.period = 0;
  w.trackWords[0] = kKavinTrackSound | kKavinTrackCompressed | kKavinTrack16Bit | 22050;
  std::vector<uint8_t> wide;
  for (int f = 0; f < 3; ++f) {
    w.frames.push_back({std::vector<uint8_t>(64, 0), {}, {}});
    const std::vector<uint8_t> pcm = Samples16(Signal(1470, f + 1));
    w.frames.back().chunks[0] = vexatest::CompressedChunk(pcm, false, true);
    wide.insert(wide.end(), pcm.begin(), pcm.end());
  }
  SFile* s = Open(Put("still.kvn", w.Build()));
  ASSERT_NE(s, nullptr);
  // With no period, frames last 1/15 s; 22050 Hz 16-bit mono is 44100 bytes a second, so each
  // frame is 2940 bytes (1470 samples) and three frames make 8820.
  EXPECT_EQ(s->total, 3u * 44100 / 15);
  EXPECT_EQ(ReadAll(s), wide);
  SFileClose(s);
}

TEST_F(SFileTest, VexaTracksDeliverTheirPcm) {
  vexatest::SoundMovie movie = vexatest::MakeSoundMovie(
      12, 10, 1, {{7, 22050, 2, true, true, 440}, {3, 16000, 1, false, false, 300}});
  const std::string name = Put("m.vxa", movie.bytes);
  // Opens track 7 by the name without an extension; the sound read must be a non-empty prefix of
  // the decoded track, no longer than it.
  SFile* s = Open(dir.File("m"), 0, 0, 0, 0, 0, 7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSFileVexa);
  EXPECT_EQ(s->srcChannels, 2u);
  const auto& want = movie.decoded[0];
  auto got = ReadAll(s);
  ASSERT_GT(got.size(), 0u);
  ASSERT_LE(got.size(), want.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
  SFileReset(s);
  EXPECT_EQ(ReadAll(s, 100), got);
  SFileClose(s);
  // The 8-bit track: the high byte of each decoded sample, unsigned.
  s = Open(name, 0, 0, 0, 0, 0, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->srcBits, 8u);
  got = ReadAll(s);
  ASSERT_GT(got.size(), 0u);
  ASSERT_LE(got.size() * 2, movie.decoded[1].size());
  // Index 2i + 1 is the high byte of decoded sample i, and xor with 0x80 turns it from signed to
  // unsigned.
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], uint8_t(movie.decoded[1][2 * i + 1] ^ 0x80)) << i;
  SFileClose(s);
  messages.clear();
  // Track 5 is absent from this movie, and the open reports it once.
  EXPECT_EQ(Open(name, 0, 0, 0, 0, 0, 5), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "No sound found in the Vexa file.");
}

// A track whose largest decoded packet no packet of the movie can decode to
// is damage: the open fails, never sizing a buffer by it (its sum with the
// buffer's margin wrapped in 32 bits). A word within reach, though larger
// than any packet, delivers the same sound.
TEST_F(SFileTest, VexaLargestDecodedPastEveryPacketFailsTheOpen) {
  vexatest::SoundMovie movie =
      vexatest::MakeSoundMovie(12, 10, 1, {{3, 22050, 1, true, true, 440}});
  SFile* s = Open(Put("good.vxa", movie.bytes), 0, 0, 0, 0, 0, 3);
  ASSERT_NE(s, nullptr);
  const std::vector<uint8_t> want = ReadAll(s);
  SFileClose(s);
  ASSERT_GT(want.size(), 0u);
  // Byte 44 holds the largest-decoded word; the first two values wrap past 2^32 once a margin is
  // added to them, and the last two are past any packet of this movie.
  for (uint32_t word : {0xFFFFFFF8u, 0xFFFFFFFCu, 0x20000000u, 0x7FFFFFF0u}) {
    std::vector<uint8_t> bad = movie.bytes;
    vexatest::PutWord(bad, 44, word);
    EXPECT_EQ(Open(Put("bad.vxa", bad), 0, 0, 0, 0, 0, 3), nullptr) << word;
  }
  std::vector<uint8_t> wide = movie.bytes;
  // Four times the real value is larger than any packet yet still within reach, so the open
  // succeeds and the sound is unchanged.
  vexatest::PutWord(wide, 44, 4 * vexatest::GetWord(wide, 44));
  s = Open(Put("wide.vxa", wide), 0, 0, 0, 0, 0, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadAll(s), want);
  SFileClose(s);
}

// A program file with the movie after its image, found through the offset
// its string table names (the form the player's appended movies take).
std::vector<uint8_t> ProgramWithMovie(const std::vector<uint8_t>& movie) {
  vexatest::PeStrings strings;
  // The first build only measures the image; the movie goes 64 bytes after it, at the offset
  // written into string 16, and the rebuilt image is padded or cut to exactly that offset before
  // the movie is appended.
  const size_t offset = vexatest::BuildPe(strings).size() + 64;
  strings.strings[16] = "/L :" + std::to_string(offset) + "~~~~";
  std::vector<uint8_t> exe = vexatest::BuildPe(strings);
  exe.resize(offset, 0);
  exe.insert(exe.end(), movie.begin(), movie.end());
  return exe;
}

TEST_F(SFileTest, MoviesAppendedToProgramsDeliverTheirTracks) {
  vexatest::SoundMovie movie =
      vexatest::MakeSoundMovie(12, 10, 1, {{7, 22050, 2, true, true, 440}});
  const std::string vexaProgram = Put("player.exe", ProgramWithMovie(movie.bytes));
  SFile* s = Open(vexaProgram, 0, 0, 0, 0, 0, 7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSFileVexa);
  // A non-zero executableHandle shows the movie was reached through the program file.
  EXPECT_NE(s->executableHandle, 0);
  const std::vector<uint8_t> got = ReadAll(s);
  ASSERT_GT(got.size(), 0u);
  ASSERT_LE(got.size(), movie.decoded[0].size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), movie.decoded[0].begin()));
  SFileReset(s);
  EXPECT_EQ(ReadAll(s, 100), got);
  SFileClose(s);

  vexatest::KavrinWriter w;
  w.width = w.codedRows = 8;
  w.period = 100;
  w.trackWords[0] = kKavinTrackSound | 8000;
  std::vector<uint8_t> raw;
  for (int f = 0; f < 3; ++f) {
    vexatest::KavrinFrame frame{std::vector<uint8_t>(64, uint8_t(f)), {}, {}};
    const std::vector<uint8_t> r(800, uint8_t(f * 50 + 7));
    frame.chunks[0] = vexatest::RawChunk(r);
    raw.insert(raw.end(), r.begin(), r.end());
    w.frames.push_back(frame);
  }
  const std::string kavrinProgram = Put("saver.scr", ProgramWithMovie(w.Build()));
  s = Open(kavrinProgram);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSFileKavrin);
  EXPECT_EQ(ReadAll(s), raw);
  SFileClose(s);

  // A track the appended movie lacks fails as it does for the movie alone;
  // a program without the marker is no sound source.
  for (const std::string& name : {vexaProgram, kavrinProgram}) {
    messages.clear();
    // Asking for an absent track fails with exactly one message, for the Vexa and the Kavrin
    // program alike.
    EXPECT_EQ(Open(name, 0, 0, 0, 0, 0, 5), nullptr) << name;
    EXPECT_EQ(messages.size(), 1u) << name;
  }
  // A program file that carries no offset string is no sound source at all.
  EXPECT_EQ(Open(Put("plain.exe", vexatest::BuildPe({}))), nullptr);
}

TEST_F(SFileTest, NothingOpens) {
  EXPECT_EQ(Open(dir.File("absent.wav")), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Error opening the audio input file.");
  // A null name, and null passed to close, reset and get, are all accepted; get on null returns 0.
  EXPECT_EQ(SFileOpen(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), nullptr);
  SFileClose(nullptr);
  SFileReset(nullptr);
  EXPECT_EQ(SFileGet(nullptr, nullptr, 4), 0u);
}

std::vector<std::pair<std::string, uint32_t>> seen;
// Records every callback with its kind, not only errors.
int32_t VEXA_WINAPI Progress(const char* text, uint32_t kind) {
  seen.push_back({text, kind});
  return 0;
}

TEST_F(SFileTest, ProgressReportsPercentages) {
  seen.clear();
  SFile* s = SFileOpen(Put("p.wav", PcmWave(8000, 8, 1, Ramp(40000))).c_str(), 0, 0, 0, 0, 0, 0, 0,
                       0, 0, Progress);
  ASSERT_NE(s, nullptr);
  uint8_t b[50];
  SFileGet(s, b, 50);
  SFileGet(s, b, 50);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, "Processing sound data (0%)...");
  EXPECT_EQ(seen[0].second, 1u);
  // Two reads produce exactly two reports: 0% with kind 1 first, then 16384 / 40000 = 40.96%,
  // truncated to 40, with kind 0.
  EXPECT_EQ(seen[1].first, "Processing sound data (40%)...");  // 16 KB of 40000 read
  EXPECT_EQ(seen[1].second, 0u);
  SFileClose(s);
}

TEST(SFileCommandLine, SwitchTable) {
  struct Case {
    const char* text;
    uint32_t rate, bits, channels;
    int32_t start, end, track;
    uint32_t raw, offset;
    const char* left;
  };
  const Case cases[] = {
      {"x /R22050 /B8 /C2 /S10 /E-3 /T2", 22050, 8, 2, 10, -3, 2, 0, 0, "x"},
      {"/Y4 /K44", 0, 0, 0, 0, 0, 0, 11025 * 8 + 3, 44, ""},
      {"/Y5 /D8000", 0, 0, 0, 0, 0, 0, 8000 * 8 + 4, 0, ""},
      {"/Y7 /K9", 0, 0, 0, 0, 0, 0, 7, 0, "/K9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[256];
    std::strcpy(text, c.text);
    // Every output starts at 1, so a 0 in the results proves the parser wrote that field.
    uint32_t rate = 1, bits = 1, ch = 1, raw = 1, offset = 1;
    int32_t start = 1, end = 1, track = 1;
    // Recognised switches are taken out of the text and what remains is checked after trimming; in
    // "/Y7 /K9" the layout code stands alone without a rate and the /K9 is left in the text with
    // the offset 0.
    SFileCommandLine(text, &rate, &bits, &ch, &start, &end, &track, &raw, &offset);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(ch, c.channels);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(track, c.track);
    EXPECT_EQ(raw, c.raw);
    EXPECT_EQ(offset, c.offset);
    EXPECT_STREQ(Trim(text), c.left);
  }
  char text[] = "/Y2 /R5";
  uint32_t rate = 0;
  // Only the rate pointer is given: /R5 is consumed, and /Y2, having nowhere to go, stays in the
  // text.
  SFileCommandLine(text, &rate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(rate, 5u);
  EXPECT_STREQ(Trim(text), "/Y2");  // without a raw-format pointer /Y stays
}

}  // namespace

namespace {

TEST_F(SFileTest, AviSoundStreams) {
  using namespace vexa::avi;
  AviSelectBackend(AviRiffBackend());  // our own reader on every build
  const vexatest::AviClip clip = vexatest::MakeAviClip(16, 8, 24, 10, 22050);
  const std::string name = dir.File("clip.avi");
  ASSERT_EQ(vexatest::WriteAviClip(name, clip), "");
  SFile* s = Open(dir.File("clip"));  // ".wav" fails, then the media readers with ".avi"
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSFileAvi);
  EXPECT_STREQ(s->kindText, "AVI");
  EXPECT_EQ(s->srcRate, 22050u);
  const auto all = ReadAll(s, 1000);
  EXPECT_EQ(all, clip.sound);
  SFileReset(s);
  EXPECT_EQ(ReadAll(s, 777), all);
  SFileClose(s);
  // Frame 3 to the end of frame 5 of the video, in its frame period.
  s = Open(name, 0, 0, 0, -3, -5);
  ASSERT_NE(s, nullptr);
  // The frame period in 10 µs units comes from the clip's scale and rate; the range −3..−5 starts
  // at the end of frame 2 and ends at the end of frame 5, and the sound has 4 bytes a sample
  // frame.
  const uint64_t period = 100000ull * clip.scale / clip.rate;  // 10 us units
  const uint64_t startMs = 2 * period / 100, endMs = 5 * period / 100;
  const size_t from = 22050 * startMs / 1000 * 4, count = (endMs - startMs) * 22050 / 1000 * 4;
  EXPECT_EQ(ReadAll(s),
            std::vector<uint8_t>(clip.sound.begin() + from, clip.sound.begin() + from + count));
  SFileClose(s);
  // No sound stream of that number.
  EXPECT_EQ(Open(name, 0, 0, 0, 0, 0, 1), nullptr);
  // A sound stream that starts at sample 2^31 - 1: its positions leave the
  // 32-bit range after the first read, where the source ends.
  std::vector<uint8_t> bytes = vexatest::ReadFileBytes(name);
  // Finds the stream header whose type is "auds" and writes 0x7FFFFFFF, little-endian, into the 4
  // bytes at 28 past the type field, the header's start field.
  for (size_t at = 0; at + 44 <= bytes.size(); ++at)
    if (std::memcmp(&bytes[at], "strh", 4) == 0 && std::memcmp(&bytes[at + 8], "auds", 4) == 0)
      for (int k = 0; k < 4; ++k) bytes[at + 8 + 28 + k] = k == 3 ? 0x7F : 0xFF;
  const std::string late = dir.File("late.avi");
  ASSERT_TRUE(vexatest::WriteFileBytes(late, bytes.data(), bytes.size()));
  s = Open(late);
  ASSERT_NE(s, nullptr);
  const auto first = ReadAll(s);
  // The first read delivers a non-empty prefix of the clip's sound, shorter than the whole, and no
  // wrapped position is reached after it.
  EXPECT_FALSE(first.empty());
  EXPECT_LT(first.size(), clip.sound.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), clip.sound.begin()));
  SFileClose(s);
  // Restores the default back-end for the tests that follow.
  AviSelectBackend(nullptr);
}

}  // namespace

namespace {

std::vector<std::string> warnings;
// Collects only kind 4 texts, the warnings; errors are ignored here.
int32_t VEXA_WINAPI CollectWarnings(const char* text, uint32_t kind) {
  if (kind == 4) warnings.push_back(text ? text : "");
  return 0;
}

}  // namespace

// A Vexa movie cut short, or with zeros from the end of a frame on (a
// download still arriving): the sound ends with the packets of the frames
// before the break, and a warning names the file.
TEST_F(SFileTest, VexaSoundEndsWhereTheMovieBreaks) {
  vexatest::SoundMovie movie =
      vexatest::MakeSoundMovie(12, 10, 1, {{7, 22050, 2, true, true, 440}});
  const std::string wholeName = Put("whole.vxa", movie.bytes);
  SFile* s = Open(wholeName, 0, 0, 0, 0, 0, 7);
  ASSERT_NE(s, nullptr);
  const std::vector<uint8_t> whole = ReadAll(s);
  SFileClose(s);
  ASSERT_GT(whole.size(), 0u);
  std::vector<size_t> ends;
  // Frame data begins after an index of one word per frame plus one more; ends[i] is the file
  // offset where frame i + 1 ends.
  size_t at = movie.builder.IndexOffset() + 4 * (movie.builder.frames.size() + 1);
  for (const auto& f : movie.builder.frames) ends.push_back(at += f.bytes.size());
  struct Case {
    const char* what;
    size_t keep;  // bytes of the file as written
    bool zeroFilled;
    uint32_t wholeFrames;
  } cases[] = {
      {"cut inside frame 6", ends[4] + 12, false, 5},
      {"cut inside frame 2", ends[0] + 12, false, 1},
      {"zeros from frame 6 on", ends[4], true, 5},
      {"zeros from frame 3 on", ends[1], true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // keep counts the bytes kept as written: cutting 12 bytes into a frame leaves the frames
    // before it whole, and zero filling pads back to the full length from the end of a frame on.
    std::vector<uint8_t> bytes(movie.bytes.begin(), movie.bytes.begin() + c.keep);
    if (c.zeroFilled) bytes.resize(movie.bytes.size(), 0);
    const std::string name = Put("broken.vxa", bytes);
    warnings.clear();
    s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 7, 0, 0, 0, CollectWarnings);
    ASSERT_NE(s, nullptr);
    size_t sound = 0;
    for (uint32_t f = 0; f < c.wholeFrames; ++f) sound += movie.packetBytes[0][f];
    // The expected sound is the packet bytes of the whole frames, capped at what the intact file
    // delivers, and it must stay short of that full length.
    sound = std::min(sound, whole.size());
    ASSERT_LT(sound, whole.size());
    const std::vector<uint8_t> got = ReadAll(s);
    EXPECT_EQ(got.size(), sound);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin()));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(name), std::string::npos) << warnings[0];
    // The single warning must name the file and the last whole frame, in the form "after frame
    // N.".
    EXPECT_NE(warnings[0].find("after frame " + std::to_string(c.wholeFrames) + "."),
              std::string::npos)
        << warnings[0];
    SFileClose(s);
  }
}
