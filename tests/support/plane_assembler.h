// Test-side writer of the video bitstream: a bit writer, the coefficient and
// residue writers, and a plane assembler that codes a grid of block
// descriptions with chosen code tables and chunk forms, including the forms
// our encoder never writes (Residue blocks, 8x8 Run blocks, old-layout
// colours, fill chunks, repeats, merge-decision descriptions).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexatest {

// LSB-first bits into 32-bit little-endian words.
class BitWriter {
 public:
  void Put(uint32_t value, uint32_t n);  // n from 0 to 32, bit 0 first
  void PutBit(bool b) { Put(b ? 1 : 0, 1); }
  // Code of symbol s of code table t, first bit first.
  void PutCode(uint32_t table, uint32_t symbol);
  void Append(const BitWriter& other);
  size_t BitCount() const { return bits_.size(); }
  // The bits padded with zeros to a whole word.
  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<uint8_t> bits_;
};

// Coefficient data of a block: coefficients 1 to 63 by natural position.
void WriteDctCoeffs(BitWriter& w, const int16_t coef[64]);
// Residue data of 64 values by natural position (|v| <= 127), preceded by the
// 7-bit change count; returns false when the residue needs more than 128 changes.
bool WriteResidueWithCount(BitWriter& w, const int8_t residue[64]);

// A code-table description.
struct TableSpec {
  uint8_t table = 0;           // code table 0 to 15
  bool merge = false;          // merge decisions instead of an explicit list
  uint8_t depth = 3;           // merge depth
  std::vector<uint8_t> order;  // explicit: the listed values; merge: the full order of 16
};
void WriteTableSpec(BitWriter& w, const TableSpec& spec);
// The symbol order a description gives (as the reader builds it).
void SymbolOrder(const TableSpec& spec, uint8_t order[16]);

struct RunSpec {
  uint8_t length = 1;           // 1 to 16
  bool uniform = true;          // one colour for the run, else one per position
  std::vector<uint8_t> colors;  // 1 or length values
};

struct BlockSpec {
  uint8_t type = 0;  // VexaBlockType
  uint8_t sub = 0;   // Scaled: the area's type (on the area's upper-left block)
  int8_t dx = 0, dy = 0;
  uint8_t color = 0;  // Fill
  uint8_t c0 = 0, c1 = 0;
  uint8_t pattern[8] = {};
  uint8_t raw[64] = {};
  uint8_t scan = 0;  // Run
  std::vector<RunSpec> runs;
  uint8_t lastColor = 0;  // Run: the lone last position when the runs cover 63
  int16_t dc = 0;         // IntraDct, InterDct
  int16_t coef[64] = {};  // natural positions, [0] unused
  uint8_t q = 0;
  int8_t residue[64] = {};  // natural positions
};

// Runs for a Run block that paints samples (natural positions) along scan s.
std::vector<RunSpec> RunsFor(const uint8_t samples[64], uint8_t scan, uint8_t& lastColor);

struct PlaneSpec {
  uint32_t width = 8, height = 8;  // multiples of 8
  std::vector<BlockSpec> blocks;   // (width / 8) * (height / 8), row by row
  TableSpec tables[7];  // BlockTypes, SubBlockTypes, Patterns, XOffsets, YOffsets, Runs, low nibble
  TableSpec colorContexts[16];
  uint32_t chunkRows = 1;  // block rows per chunk (at least)
  bool fills = true;       // fill chunks where all values of a chunk are equal
  bool repeats = true;     // repeat symbols in BlockTypes and SubBlockTypes
  bool oldColors = false;  // old layout: sign-and-magnitude colours
  BlockSpec& At(uint32_t bx, uint32_t by) { return blocks[by * (width / 8) + bx]; }
};
enum TableSlot {
  kSlotTypes,
  kSlotSubTypes,
  kSlotPatterns,
  kSlotX,
  kSlotY,
  kSlotRuns,
  kSlotColorsLow
};

PlaneSpec MakePlane(uint32_t width, uint32_t height);  // all Skip
// The plane's bits, ending at a word boundary.
BitWriter AssemblePlane(const PlaneSpec& plane);

// A frame's plane data: alpha (with its size word), Y (with its size word
// unless old), then the two chroma planes.
struct FrameSpec {
  const PlaneSpec* alpha = nullptr;
  const PlaneSpec* y = nullptr;
  const PlaneSpec* chroma1 = nullptr;
  const PlaneSpec* chroma2 = nullptr;
  bool old = false;
};
std::vector<uint8_t> AssembleFrame(const FrameSpec& frame);

}  // namespace vexatest
