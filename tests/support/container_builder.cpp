/*
 * Builds test containers as little-endian 32-bit words. Build first has FrameNoise stamp framing
 * words into the frames AddFrame filled with noise, then lays out the header, three runs of
 * per-track words, an index of frame offsets and the frames' bytes. The packet and plane helpers
 * append frame contents padded to words, so each frame stays a whole number of words and each
 * index offset stays a multiple of 4, which leaves bit 0 free for the key flag.
 */
#include "container_builder.h"

#include <algorithm>

namespace vexatest {

// Grows the vector with zeros when the word lies past its end, so patching and appending share one
// path; the least significant byte goes first.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// No bounds check: offset + 4 must lie within bytes.
uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return v;
}

void AppendWord(std::vector<uint8_t>& bytes, uint32_t value) {
  PutWord(bytes, bytes.size(), value);
}

static void AppendPadded(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
  out.insert(out.end(), data.begin(), data.end());
  while (out.size() % 4) out.push_back(0);
}

void AppendAudioPacket(std::vector<uint8_t>& frame, uint32_t decodedBytes,
                       const std::vector<uint8_t>& data) {
  // Rounds the data size up to a word, e.g. 5 bytes gives 8; the length word also counts the D
  // word, so L = 4 + 8 = 12.
  const uint32_t padded = static_cast<uint32_t>((data.size() + 3) & ~size_t{3});
  AppendWord(frame, 4 + padded);
  AppendWord(frame, decodedBytes);
  AppendPadded(frame, data);
}

void AppendEmptyPacket(std::vector<uint8_t>& frame) {
  AppendWord(frame, 0);
}

void AppendPlaneData(std::vector<uint8_t>& frame, const std::vector<uint8_t>* alpha,
                     const std::vector<uint8_t>& y, const std::vector<uint8_t>& chroma1,
                     const std::vector<uint8_t>& chroma2) {
  // Alpha and Y each get a size word that counts itself and the padded plane; the chroma planes
  // carry none.
  if (alpha) {
    AppendWord(frame, 4 + static_cast<uint32_t>((alpha->size() + 3) & ~size_t{3}));
    AppendPadded(frame, *alpha);
  }
  AppendWord(frame, 4 + static_cast<uint32_t>((y.size() + 3) & ~size_t{3}));
  AppendPadded(frame, y);
  AppendPadded(frame, chroma1);
  AppendPadded(frame, chroma2);
}

ContainerFrame& ContainerBuilder::AddFrame(uint32_t bytes, bool key, uint32_t seed) {
  ContainerFrame f;
  f.key = key;
  // Rounds the size up to whole words, e.g. 10 bytes gives 12.
  f.bytes.resize((bytes + 3) & ~3u);
  // The start mixes the seed with the frame's position, so frames added with equal seeds still
  // differ.
  uint32_t x = seed * 2654435761u + static_cast<uint32_t>(frames.size()) * 40503u + 1;
  for (auto& b : f.bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  f.noise = !f.bytes.empty();  // a frame of 0 bytes is filled by its caller
  frames.push_back(std::move(f));
  return frames.back();
}

// Noise frames get well-formed framing for the builder as it stands at the
// build: an empty packet per track, then the alpha and Y size words (the
// planes are the noise). A frame too small for them keeps its noise.
void ContainerBuilder::FrameNoise() const {
  // With header flag bit 0x100000 set, frames carry an alpha size word as well, so a frame needs
  // one word per track plus two, otherwise plus one.
  const bool alpha = (headerFlags & 0x100000u) != 0;
  const size_t words = tracks.size() + (alpha ? 2 : 1);
  for (ContainerFrame& f : frames) {
    // E.g. 2 tracks with alpha need 16 bytes; a 12-byte noise frame is left as it is.
    if (!f.noise || f.bytes.size() < 4 * words) continue;
    size_t pos = 0;
    for (size_t t = 0; t < tracks.size(); ++t, pos += 4) PutWord(f.bytes, pos, 0);
    if (alpha) {
      // An alpha size of 4 counts only the word itself, so the alpha plane is empty.
      PutWord(f.bytes, pos, 4);
      pos += 4;
    }
    // Only for the default magic: the Y size word claims every byte from itself to the frame's
    // end, so the chroma planes are empty.
    if (magic == 0x69415856u) PutWord(f.bytes, pos, static_cast<uint32_t>(f.bytes.size() - pos));
  }
}

std::vector<uint8_t> ContainerBuilder::Build() const {
  FrameNoise();
  const uint32_t count = static_cast<uint32_t>(frames.size());
  const uint32_t length = indexLength ? indexLength : count;
  const uint32_t tracksN = static_cast<uint32_t>(tracks.size());
  std::vector<uint8_t> out;
  out.reserve(1024);
  // The first frame's offset: header, three words per track and length + 1 index words, the extra
  // one holding the end of the data; e.g. 1 track and length 3 give 44 + 12 + 16 = 72.
  const uint32_t fixed = kHeaderBytes + 12 * tracksN + 4 * (length + 1);
  uint32_t largest = 0;
  for (const auto& f : frames)
    largest = std::max<uint32_t>(largest, static_cast<uint32_t>(f.bytes.size()));
  AppendWord(out, magic);
  AppendWord(out, 0);  // size, below
  AppendWord(out, count);
  AppendWord(out, largest);
  AppendWord(out, length);
  AppendWord(out, width);
  AppendWord(out, height);
  AppendWord(out, rateNumerator);
  AppendWord(out, rateDenominator);
  AppendWord(out, headerFlags);
  AppendWord(out, tracksN);
  for (const auto& t : tracks) AppendWord(out, t.maxDecoded);
  for (const auto& t : tracks) AppendWord(out, t.flags);
  for (const auto& t : tracks) AppendWord(out, t.id);
  uint32_t offset = fixed + gapAfterIndex;
  // E.g. starting at 72 with an 8-byte key frame and an 8-byte non-key frame and length 3, the
  // entries are 73, 80, 88, 0.
  for (uint32_t i = 0; i <= length; ++i) {
    if (i < count) {
      AppendWord(out, offset | (frames[i].key ? 1u : 0u));
      offset += static_cast<uint32_t>(frames[i].bytes.size());
    } else if (i == count) {
      AppendWord(out, offset);
    } else {
      AppendWord(out, 0);  // room for frames not yet written
    }
  }
  out.resize(out.size() + gapAfterIndex, 0);
  for (const auto& f : frames) out.insert(out.end(), f.bytes.begin(), f.bytes.end());
  if (sizeUpToDate) PutWord(out, 4, static_cast<uint32_t>(out.size() - 8));
  return out;
}

}  // namespace vexatest
