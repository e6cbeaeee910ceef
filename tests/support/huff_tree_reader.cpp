/*
 * Reads Huffman tree streams least significant bit first. Read takes a presence bit; for word
 * trees, two present byte sub-trees and three 16-bit escapes; then the nodes in preorder and a
 * closing zero bit. Decode walks the tree per value, and a word tree maps escapes to its three
 * most recent values.
 */
#include "huff_tree_reader.h"

namespace vexatest {

uint32_t BitReader::Bit() {
  // Past the end the position still advances, so position() shows how far the read overran.
  if (bit_ / 8 >= size_) {
    overrun_ = true;
    ++bit_;
    return 0;
  }
  uint32_t b = (data_[bit_ / 8] >> (bit_ % 8)) & 1u;
  ++bit_;
  return b;
}

uint32_t BitReader::Bits(uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= Bit() << i;
  return v;
}

int32_t HuffTreeReader::StorageBytes() const {
  if (!present_) return 12;
  if (leafCount_ == 1) return 20;
  // E.g. 5 leaves have 4 internal nodes: 16 + 32 = 48.
  return static_cast<int32_t>(16 + 8 * internalNodes());
}

bool HuffTreeReader::ReadLeafValue(BitReader& in, uint32_t* value) {
  if (!word_) {
    *value = in.Bits(8);
    return true;
  }
  uint32_t lo = sub_[0].Walk(in), hi = sub_[1].Walk(in);
  *value = lo | (hi << 8);
  return true;
}

int HuffTreeReader::ReadNode(BitReader& in, int depth) {
  // A 0 bit is a leaf followed by its value; a 1 bit is an internal node followed by its left
  // subtree, then its right.
  if (depth > 64 || in.overrun()) return -1;
  int index = static_cast<int>(nodes_.size());
  if (in.Bit() == 0) {
    Node n{true, 0, -1, -1};
    ReadLeafValue(in, &n.value);
    nodes_.push_back(n);
    // More leaves than distinct symbols (256 for bytes, 65536 for words) fails.
    if (++leafCount_ > (word_ ? 65536u : 256u)) return -1;
    return index;
  }
  nodes_.push_back(Node{false, 0, -1, -1});
  int left = ReadNode(in, depth + 1);
  if (left < 0) return -1;
  int right = ReadNode(in, depth + 1);
  if (right < 0) return -1;
  // Children are stored through the index after both calls, because the recursion's push_back may
  // move nodes_.
  nodes_[index].left = left;
  nodes_[index].right = right;
  return index;
}

bool HuffTreeReader::Read(BitReader& in, bool wordTree) {
  *this = HuffTreeReader();
  word_ = wordTree;
  present_ = in.Bit() != 0;
  if (!present_) return !in.overrun();
  if (word_) {
    sub_.resize(2);
    for (auto& s : sub_)
      if (!s.Read(in, false) || !s.present()) return false;
    for (auto& e : escapes_) e = in.Bits(16);
  }
  root_ = ReadNode(in, 0);
  if (root_ < 0) return false;
  if (in.Bit() != 0) return false;  // the closing bit
  return !in.overrun();
}

uint32_t HuffTreeReader::Walk(BitReader& in) const {
  int n = root_;
  while (n >= 0 && !nodes_[n].leaf) n = in.Bit() ? nodes_[n].right : nodes_[n].left;
  return n >= 0 ? nodes_[n].value : 0;
}

uint32_t HuffTreeReader::Decode(BitReader& in) {
  uint32_t v = Walk(in);
  if (!word_) return v;
  // An escape equal to escapes_[1] gives recent_[1]; a result equal to recent_[0] leaves the
  // history, any other is pushed to the front.
  for (int i = 0; i < 3; ++i)
    if (v == escapes_[i]) {
      v = recent_[i];
      break;
    }
  if (v != recent_[0]) {
    recent_[2] = recent_[1];
    recent_[1] = recent_[0];
    recent_[0] = v;
  }
  return v;
}

}  // namespace vexatest
