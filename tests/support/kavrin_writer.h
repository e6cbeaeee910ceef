// Test-side writer of Kavrin streams, built on the project's HuffEncoder and
// QELFile: block classifier (skip, solid, mono, full; the version-4 double
// and half blocks), run builder, the four video trees and every frame's
// symbols in decoder order, palette records and sound chunks.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct QELFile;

namespace vexatest {

constexpr uint32_t kKvn2 = 0x324E564B, kKvn4 = 0x344E564B;

struct KavrinFrame {
  std::vector<uint8_t> picture;                // width x coded rows colour indices
  std::vector<uint8_t> paletteRecord;          // the whole record (length byte first), or empty
  std::array<std::vector<uint8_t>, 7> chunks;  // whole chunks (length word first), or empty
};

class KavrinWriter {
 public:
  uint32_t magic = kKvn2;
  uint32_t width = 16, codedRows = 16;
  int32_t period = 40;
  uint32_t layout = 0;  // header flags bits 1-2: 0 plain, 2 interlaced, 4 doubled rows
  bool ring = false;    // add a ring frame: frame 0's picture coded against the last frame
  uint32_t trackWords[7] = {};
  bool entryFlagBits = false;     // set bits 0-1 of every frame-size entry (ignored by readers)
  bool overshootLastRun = false;  // the frame's last run may reach past the picture
  bool allowSkip = true;          // frames after the first may skip unchanged blocks
  std::vector<KavrinFrame> frames;

  // The stream's bytes; empty when HuffStartEncode fails.
  std::vector<uint8_t> Build() const;
  // Bytes of the header, the tables and the trees of the last Build.
  mutable uint32_t dataStart = 0;
  // The tree sizes HuffStartEncode returned in the last Build.
  mutable uint32_t treeSizes[4] = {};
};

// A palette record of 256 new colours (6-bit components, r g b per colour).
std::vector<uint8_t> NewColourRecord(const std::vector<uint8_t>& rgb6);
// A palette record from entry bytes: the length byte in front, zero padding.
std::vector<uint8_t> PaletteRecord(const std::vector<uint8_t>& entries);

// Sound chunks.
std::vector<uint8_t> RawChunk(const std::vector<uint8_t>& pcm);
// Kavrin compression, lossless: sample-to-sample differences coded with one
// 8-bit HuffEncoder per channel and byte.
std::vector<uint8_t> CompressedChunk(const std::vector<uint8_t>& pcm, bool stereo, bool wide);
// Vexa sound frames with their decoded byte count.
std::vector<uint8_t> VexaSoundChunk(uint32_t decodedBytes, const std::vector<uint8_t>& frames);

// The bytes of a QELFile written by fill (a temporary file, read back).
std::vector<uint8_t> WithQELFile(const std::function<void(QELFile*)>& fill);

}  // namespace vexatest
