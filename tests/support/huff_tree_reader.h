// A test-side reader of the Huffman tree stream: byte trees (8-bit symbols)
// and word trees (16-bit symbols coded through a low-byte and a high-byte
// sub-tree, with three escapes that stand for the three most recent values).
// Written from the stream format alone, independent of the encoder, so that
// streams written by the encoder can be read back in tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexatest {

// Least significant bit first over a byte array; reading past the end gives
// zero bits and sets the overrun flag.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Bit();
  uint32_t Bits(uint32_t n);  // first bit in bit 0
  size_t position() const { return bit_; }
  bool overrun() const { return overrun_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t bit_ = 0;
  bool overrun_ = false;
};

class HuffTreeReader {
 public:
  // Reads one tree stream (presence bit first). wordTree: the 16-bit form.
  // False for a malformed stream (deeper than 64 levels, too many leaves, an
  // absent sub-tree under a word tree, bits past the end).
  bool Read(BitReader& in, bool wordTree);

  bool present() const { return present_; }
  size_t leaves() const { return leafCount_; }
  size_t internalNodes() const { return leafCount_ ? leafCount_ - 1 : 0; }
  // The node storage a decoder of the tree needs: 12 absent, 20 one leaf,
  // 16 + 8 per internal node otherwise.
  int32_t StorageBytes() const;
  const uint32_t* escapes() const { return escapes_; }
  // A word tree's low-byte (0) and high-byte (1) sub-trees.
  const HuffTreeReader& sub(int i) const { return sub_[i]; }

  // Starts a new frame of values: the three recent values become 0.
  void ResetRecent() { recent_[0] = recent_[1] = recent_[2] = 0; }
  // Decodes one value (a word tree applies its escapes and recent values).
  uint32_t Decode(BitReader& in);

 private:
  struct Node {
    bool leaf;
    uint32_t value;
    int left, right;
  };
  int ReadNode(BitReader& in, int depth);
  bool ReadLeafValue(BitReader& in, uint32_t* value);
  uint32_t Walk(BitReader& in) const;

  bool present_ = false;
  bool word_ = false;
  std::vector<Node> nodes_;
  int root_ = -1;
  size_t leafCount_ = 0;
  std::vector<HuffTreeReader> sub_;  // low, high (word trees)
  uint32_t escapes_[3] = {0, 0, 0};
  uint32_t recent_[3] = {0, 0, 0};
};

}  // namespace vexatest
