// The compressed-sound writer: chunks written through CSFilePut and read back
// with the Kavrin chunk decoder (lossless, within the threshold), Vexa-sound
// chunks against the encoder fed directly, lead-in, amount, loop and repeat.
#include "media/csfile/csfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/sound/decoder.h"
#include "encoder/sound/sound_encoder.h"
#include "kavrin/audio_chunk.h"
#include "media/sfile/sfile.h"
#include "sound_files.h"
#include "temp_dir.h"

using namespace soundtest;

namespace {

// One chunk as it was read back from the output file. The first four bytes of `bytes` repeat
// `length`, and PutAll checks this. For coded chunks, bytes 4 to 7 hold the count of sound bytes
// and the coded data starts at byte 8, which is how DecodeKavrin reads them.
struct Chunk {
  uint32_t length;
  std::vector<uint8_t> bytes;  // the whole chunk
};

class CSFileTest : public ::testing::Test {
 protected:
  // Writes a PCM wave file of the given rate, sample size and channel count into the temporary
  // directory and returns its path. A failed write is only an EXPECT, so the test goes on with the
  // path.
  std::string Wave(const std::string& name, uint32_t rate, uint16_t bits, uint16_t ch,
                   const std::vector<uint8_t>& pcm) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(WriteBytes(path, PcmWave(rate, bits, ch, pcm)));
    return path;
  }
  // Puts chunks of `each` bytes until one writes nothing (at most `limit`).
  std::vector<Chunk> PutAll(CSFile* c, uint32_t each, int limit = 10000) {
    // All puts go into one file. The chunks are then read back in put order, using the sizes that
    // chunkBytes reported after each put.
    const std::string out = dir.File("chunks.bin");
    QELFile* f = QELFileCreate(0, out.c_str());
    EXPECT_NE(f, nullptr);
    CSFileSetOutput(c, f);
    std::vector<uint32_t> sizes;
    // A put that leaves chunkBytes at 0 ends the loop. The limit also ends it, which is what stops
    // a writer that never runs out, such as one with repeat set.
    for (int i = 0; i < limit; ++i) {
      CSFilePut(c, each);
      if (c->chunkBytes == 0) break;
      sizes.push_back(c->chunkBytes);
    }
    QELFileClose(f);
    FILE* in = std::fopen(out.c_str(), "rb");
    std::vector<Chunk> chunks;
    // Chunks lie back to back in the file, so each recorded size reads exactly the next chunk. Its
    // first 32-bit word, read in host order, must equal that size, and every size must be a
    // multiple of 4.
    for (uint32_t n : sizes) {
      Chunk k{n, std::vector<uint8_t>(n)};
      EXPECT_EQ(std::fread(k.bytes.data(), 1, n, in), n);
      uint32_t stored;
      std::memcpy(&stored, k.bytes.data(), 4);
      EXPECT_EQ(stored, n);
      EXPECT_EQ(n % 4, 0u);
      chunks.push_back(std::move(k));
    }
    std::fclose(in);
    return chunks;
  }
  vexatest::TempDir dir;
};

// Decodes each chunk in order, with one work object serving all of them. The sound count in bytes
// 4 to 7 sizes a ring with 16 spare bytes. The decoder reads from byte 8 to the chunk's end and
// writes from the ring's start. It must return exactly that count, and those bytes are appended to
// the result.
std::vector<uint8_t> DecodeKavrin(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> out;
  vexa::kavrin::KavinAudioWork work;
  for (const Chunk& c : chunks) {
    uint32_t count;
    std::memcpy(&count, c.bytes.data() + 4, 4);
    std::vector<uint8_t> ring(count + 16);
    const uint32_t n = vexa::kavrin::KavinDecodeAudioChunk(
        c.bytes.data() + 8, c.bytes.data() + c.bytes.size(), count, &work, ring.data(),
        ring.data() + ring.size(), ring.data());
    EXPECT_EQ(n, count);
    out.insert(out.end(), ring.begin(), ring.begin() + n);
  }
  return out;
}

// Makes `bytes` bytes of seeded test signal. For 16 bits this is bytes/2 little-endian samples.
// For 8 bits each 16-bit sample keeps its high byte, shifted to unsigned: -32768 becomes 0 and 0
// becomes 128.
std::vector<uint8_t> Pcm(uint16_t bits, size_t bytes, uint32_t seed) {
  if (bits == 16) return Samples16(Signal(bytes / 2, seed));
  std::vector<uint8_t> v;
  for (int16_t s : Signal(bytes, seed)) v.push_back(uint8_t((s >> 8) + 128));
  return v;
}

TEST_F(CSFileTest, KavrinRoundTrips) {
  for (uint16_t bits : {8, 16}) {
    for (uint16_t ch : {1, 2}) {
      for (uint32_t quality : {0u, 57u, 99u}) {
        SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(ch) + " ch q" +
                     std::to_string(quality));
        // 9000 frames plus one extra frame. For 16-bit stereo that is 9000*4 + 4 = 36004 bytes.
        // The seed differs per format.
        const auto pcm = Pcm(bits, 9000 * ch * bits / 8 + (bits / 8) * ch, ch + bits);
        const std::string name = Wave("in.wav", 22050, bits, ch, pcm);
        CSFile* c = CSFileOpen(name.c_str(), quality, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->vexaEncoder, nullptr);
        EXPECT_EQ(c->amount, pcm.size());
        // Each request is 1471 frames plus 3 bytes, for example 5887 for 16-bit stereo, so the
        // requests do not fall on frame boundaries.
        const auto chunks = PutAll(c, 1471 * ch * bits / 8 + 3);
        const auto got = DecodeKavrin(chunks);
        ASSERT_EQ(got.size(), pcm.size());
        EXPECT_EQ(c->totalSoundBytes, pcm.size());
        const uint32_t threshold = vexa::csfile::KavrinQuality(quality, bits).threshold;
        // Quality 0 must be lossless. Above 0, each sample may differ by at most the table's
        // threshold, and at least one sample must differ.
        if (quality == 0) {
          EXPECT_EQ(got, pcm);
        } else {
          uint32_t worst = 0;
          // Steps one sample at a time. A 16-bit sample is rebuilt as signed from its
          // little-endian byte pair, and an 8-bit sample is taken as an unsigned byte.
          for (size_t i = 0; i < pcm.size(); i += bits / 8) {
            const int32_t a = bits == 16 ? int16_t(pcm[i] | pcm[i + 1] << 8) : pcm[i];
            const int32_t b = bits == 16 ? int16_t(got[i] | got[i + 1] << 8) : got[i];
            worst = std::max<uint32_t>(worst, uint32_t(std::abs(a - b)));
          }
          EXPECT_LE(worst, threshold);
          EXPECT_GT(worst, 0u);  // the mask did take effect
        }
        CSFileClose(c);
      }
    }
  }
}

// The whole-byte code writer against HuffEncode, code for code.
TEST_F(CSFileTest, CodeWriterMatchesHuffEncode) {
  for (uint16_t bits : {8, 16}) {
    for (uint16_t ch : {1, 2}) {
      SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(ch) + " ch");
      const auto pcm = Pcm(bits, 20000 * ch * bits / 8, 5);
      CSFile* c = CSFileOpen(Wave("cw.wav", 22050, bits, ch, pcm).c_str(), 35, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, nullptr);
      ASSERT_NE(c, nullptr);
      std::vector<uint8_t> out[2];
      // Both runs code the same PCM with the same opening bits, and differ only in
      // CompressKavrin's last argument, so the two outputs must match byte for byte.
      for (int plain = 0; plain < 2; ++plain) {
        const std::string name = dir.File("cw" + std::to_string(plain) + ".bin");
        QELFile* f = QELFileCreate(0, name.c_str());
        CSFileSetOutput(c, f);
        QELFilePutBits(f, 5, 3);  // start inside a byte, as after the chunk's flags
        EXPECT_TRUE(vexa::csfile::CompressKavrin(c, pcm.data(), uint32_t(pcm.size()), bits, ch,
                                                 plain != 0));
        QELFileClose(f);
        FILE* in = std::fopen(name.c_str(), "rb");
        int b;
        while ((b = std::fgetc(in)) != EOF) out[plain].push_back(uint8_t(b));
        std::fclose(in);
      }
      // Guards against both runs writing next to nothing, which would make the match meaningless.
      EXPECT_GT(out[0].size(), 100u);
      EXPECT_EQ(out[0], out[1]);
      CSFileClose(c);
    }
  }
}

// Each row maps a quality and sample size to a difference mask and an error threshold. For
// example, quality 10 at 8 bits gives mask 0xFE and threshold 1, while quality 9 still gives 0xFF
// and 0.
TEST_F(CSFileTest, QualityTable) {
  struct Case {
    uint32_t quality, bits, mask, threshold;
  } cases[] = {{0, 8, 0xFF, 0},    {9, 8, 0xFF, 0},       {10, 8, 0xFE, 1},
               {99, 8, 0xE0, 31},  {150, 8, 0xF8, 6},     {57, 16, 0xFF80, 217},
               {0, 16, 0xFFFF, 0}, {99, 16, 0xF800, 2969}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    const auto row = vexa::csfile::KavrinQuality(c.quality, c.bits);
    EXPECT_EQ(row.mask, c.mask);
    EXPECT_EQ(row.threshold, c.threshold);
  }
  // Vexa quality with an 8-bit input falls back to the table row of 50.
  CSFile* c = CSFileOpen(Wave("w8.wav", 22050, 8, 1, Pcm(8, 100, 1)).c_str(), 150, 0, 0, 0, 0, 0, 0,
                         0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->vexaEncoder, nullptr);
  // The opened file keeps its row's mask and threshold. For 8-bit input the fill is four 0x80
  // bytes, the unsigned 8-bit centre.
  EXPECT_EQ(c->differenceMask, 0xF8u);
  EXPECT_EQ(c->errorThreshold, 6u);
  EXPECT_EQ(c->fill, 0x80808080u);
  CSFileClose(c);
}

// A request of 100 bytes is larger than the whole 4-byte input, so a single chunk carries it all
// and decodes back to the input.
TEST_F(CSFileTest, OneSampleFrameChunk) {
  const std::vector<uint8_t> pcm = {0x11, 0x22, 0x33, 0x44};  // one 16-bit stereo frame
  CSFile* c = CSFileOpen(Wave("one.wav", 8000, 16, 2, pcm).c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0, 0, nullptr);
  ASSERT_NE(c, nullptr);
  const auto chunks = PutAll(c, 100);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(DecodeKavrin(chunks), pcm);
  CSFileClose(c);
}

TEST_F(CSFileTest, LeadInAmountLoopAndRepeat) {
  const auto pcm = Pcm(16, 4000, 3);  // 1000 stereo frames
  const std::string name = Wave("t.wav", 22050, 16, 2, pcm);
  {  // 100 ms of lead-in at 22050 Hz 16-bit stereo: 8820 bytes of silence first.
    // The fifth argument is the lead-in in milliseconds. Here it is 2205 frames of 4 bytes.
    CSFile* c = CSFileOpen(name.c_str(), 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->leadIn, 8820u);
    const auto got = DecodeKavrin(PutAll(c, 3000));
    ASSERT_EQ(got.size(), 8820u + pcm.size());
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 8820), std::vector<uint8_t>(8820, 0));
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), got.begin() + 8820));
    CSFileClose(c);
  }
  {  // A request beyond the amount writes the amount; then puts write nothing.
    CSFile* c = CSFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    const auto chunks = PutAll(c, 100000);
    ASSERT_EQ(chunks.size(), 1u);
    // After the last put writes nothing, chunkSoundBytes is 0 while the running total still equals
    // the input.
    EXPECT_EQ(c->chunkSoundBytes, 0u);
    EXPECT_EQ(c->totalSoundBytes, pcm.size());
    CSFileClose(c);
  }
  // 2 x 1000 frames of duration (about 90.7 ms): silence after the input
  // without loop input, the input again with it.
  for (uint32_t loop : {0u, 1u}) {
    SCOPED_TRACE(loop);
    // The third argument sets loop and the sixth sets the duration in milliseconds. At 91 ms the
    // amount is twice the 4000-byte input plus 28 bytes.
    CSFile* c = CSFileOpen(name.c_str(), 0, loop, 0, 0, 91, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    const uint32_t amount = c->amount;
    EXPECT_EQ(amount, 8028u);  // 8026.2 bytes rounded up to whole frames
    const auto got = DecodeKavrin(PutAll(c, 1000));
    ASSERT_EQ(got.size(), amount);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), got.begin()));
    const std::vector<uint8_t> tail(got.begin() + pcm.size(), got.end());
    std::vector<uint8_t> want(tail.size(), 0);
    // With loop set, the 4028-byte tail is the input once more followed by its first 28 bytes.
    // Without loop the tail is all zeros.
    for (size_t i = 0; loop && i < want.size(); ++i) want[i] = pcm[i % pcm.size()];
    EXPECT_EQ(tail, want);
    CSFileClose(c);
  }
  {  // Repeat: the cycle (lead-in, then the input) comes again and again.
    // Repeat with a 10 ms lead-in. The lead-in is read back from leadIn rather than assumed,
    // because 10 ms is 220.5 frames.
    CSFile* c = CSFileOpen(name.c_str(), 0, 0, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    const uint32_t lead = c->leadIn;
    // Repeat never runs out, so only six puts are made, and each must carry the full 2000 bytes.
    const auto got = DecodeKavrin(PutAll(c, 2000, 6));
    ASSERT_EQ(got.size(), 6 * 2000u);
    const size_t cycle = lead + pcm.size();
    for (size_t i = 0; i < got.size(); ++i) {
      // Each byte's position within the lead-in-plus-input cycle decides whether it must be zero
      // or which input byte it must be.
      const size_t at = i % cycle;
      ASSERT_EQ(got[i], at < lead ? 0 : pcm[at - lead]) << i;
    }
    CSFileClose(c);
  }
}

TEST_F(CSFileTest, EmptyInputEndsEveryPut) {
  const std::string name = Wave("empty.wav", 22050, 16, 1, {});
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    // Kind 0 sets loop only, kind 1 sets repeat only, and kind 2 sets both with quality 150. Every
    // kind uses a 500 ms duration over an empty input.
    const uint32_t loop = kind != 1, repeat = kind != 0, quality = kind == 2 ? 150 : 0;
    CSFile* c =
        CSFileOpen(name.c_str(), quality, loop, repeat, 0, 500, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    PutAll(c, 4000, 5);  // returns: no put loops for ever
    CSFileClose(c);
  }
}

// Seven bytes of raw input. With rawChunks set, a chunk is its length word followed directly by
// the bytes, zero-padded to a multiple of 4, with no sound count. That gives 4+5+3 = 12 bytes for
// the first chunk and 4+2+2 = 8 for the second.
TEST_F(CSFileTest, RawChunksFromRawInput) {
  std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6, 7};
  const std::string name = dir.File("s.raw");
  ASSERT_TRUE(WriteBytes(name, raw));
  CSFile* c = CSFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8000 * 8, 0, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->rawChunks, 1u);
  const auto chunks = PutAll(c, 5);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].bytes, (std::vector<uint8_t>{12, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_EQ(chunks[1].bytes, (std::vector<uint8_t>{8, 0, 0, 0, 6, 7, 0, 0}));
  CSFileClose(c);
}

// Quality 100 and above on 16-bit input selects the Vexa encoder. Its flag bit 1 is set below
// quality 200, and the encoder receives the quality modulo 100.
TEST_F(CSFileTest, VexaChunksMatchTheEncoderFedDirectly) {
  const auto pcm = Pcm(16, 22050 * 4 / 2, 9);  // half a second, stereo
  const std::string name = Wave("v.wav", 22050, 16, 2, pcm);
  for (uint32_t quality : {150u, 230u}) {
    SCOPED_TRACE(quality);
    CSFile* c = CSFileOpen(name.c_str(), quality, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->vexaEncoder, nullptr);
    const uint32_t dct = quality < 200 ? 1 : 0;
    EXPECT_EQ(c->vexaEncoder->flags & 1, dct);
    // The number of new input bytes each encoder frame takes, the frame size less its overlap.
    const uint32_t step = c->vexaEncoder->frameBytes - c->vexaEncoder->overlapBytes;
    // 22050 Hz times 4 bytes a frame, divided by 15, is 5880 bytes.
    const auto chunks = PutAll(c, 5880);  // a 15 fps frame's worth
    ASSERT_GT(chunks.size(), 2u);
    // The reference: the same PCM through a fresh encoder, frame by frame.
    VexaAudioEncoder* e = VexaAudioEncoderOpen(22050, 2, dct);
    std::vector<uint8_t> coded;
    std::vector<uint32_t> counts;
    size_t pos = 0;
    // The reference fills each input window from the PCM, zeroes any room left over, and passes
    // only the real byte count. It records each frame's coded bytes and reported decoded count.
    while (pos < pcm.size()) {
      uint32_t room = 0;
      int16_t* at = VexaAudioEncoderInput(e, &room);
      const uint32_t n = uint32_t(std::min<size_t>(room, pcm.size() - pos));
      std::memset(at, 0, room);
      std::memcpy(at, pcm.data() + pos, n);
      pos += n;
      const uint8_t* out = nullptr;
      uint32_t codedBytes = 0, decoded = 0;
      VexaAudioEncode(e, n, quality % 100, &out, &codedBytes, &decoded);
      coded.insert(coded.end(), out, out + codedBytes);
      counts.push_back(decoded);
    }
    VexaAudioEncoderClose(e);
    std::vector<uint8_t> written;
    uint32_t sound = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
      uint32_t count;
      std::memcpy(&count, chunks[i].bytes.data() + 4, 4);
      // Every chunk but the last holds a whole number of steps. The counts must sum to the input
      // size, and the coded bytes joined together must equal the reference.
      if (i + 1 < chunks.size()) {
        EXPECT_EQ(count % step, 0u);  // F - V per frame
      }
      sound += count;
      written.insert(written.end(), chunks[i].bytes.begin() + 8, chunks[i].bytes.end());
    }
    EXPECT_EQ(sound, pcm.size());
    EXPECT_EQ(written, coded);
    // And the chunks decode through the sound decoder.
    VexaAudioDecoder* d = VexaAudioDecoderOpen(22050, 2, dct);
    const uint8_t* p = written.data();
    const uint8_t* end = p + written.size();
    uint32_t decodedBytes = 0;
    // The joined stream is decoded frame by frame. Each frame's output is capped at the count the
    // encoder reported, so the total equals the input size, and the stream must be used up
    // exactly.
    for (uint32_t n : counts) {
      const int16_t* samples = nullptr;
      uint32_t bytes = 0;
      VexaAudioDecode(d, p, end, &samples, &bytes, &p);
      decodedBytes += std::min(bytes, n);
    }
    EXPECT_EQ(p, end);
    EXPECT_EQ(decodedBytes, pcm.size());
    VexaAudioDecoderClose(d);
    CSFileClose(c);
  }
}

TEST(CSFileCommandline, LevelAndPSwitch) {
  // The switches are removed from the text, leaving "clip". With /P and no /L the level comes back
  // as 104, and a null pointer skips an output.
  char text[] = "clip /P /R22050";
  uint32_t level = 0, p = 0, rate = 0;
  CSFileCommandline(text, &level, &p, &rate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
  EXPECT_EQ(level, 104u);
  EXPECT_EQ(p, 1u);
  EXPECT_EQ(rate, 22050u);
  EXPECT_STREQ(Trim(text), "clip");
  // A later /L sets the level, and p goes back to 0 without /P.
  char other[] = "/L57";
  CSFileCommandline(other, &level, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
  EXPECT_EQ(level, 57u);
  EXPECT_EQ(p, 0u);
}

}  // namespace
