// The position list of a block's inline coefficient and residue data and one
// pass over it: the walk the decoder's readers (coeffs.cpp) and the encoder's
// writers (encoder/video/coef_writer.cpp) both follow, written once so the two
// sides cannot drift apart.
//
// An entry is scan index k * 4 + mode:
//   mode 0: the group k..k+3, then 16 indexes from k + 4 (the entry turns into mode 1);
//   mode 1: 16 indexes from k as four groups (this one stays, three go to the back);
//   mode 2: the group k..k+3;
//   mode 3: the single index k.
// 0 marks an entry that is used up. Entries added at the front grow down from
// the middle, those added at the back grow up: at most 64 front and 6 + 9 back
// entries.
#pragma once
#include <cstdint>

constexpr uint32_t kVexaPositionListMiddle = 72;
constexpr uint32_t kVexaPositionListSize = kVexaPositionListMiddle + 24;

inline uint8_t VexaPositionEntry(uint32_t k, uint32_t mode) {
  return static_cast<uint8_t>(k * 4 + mode);
}

struct VexaPositionList {
  uint8_t e[kVexaPositionListSize];
  uint32_t head = kVexaPositionListMiddle, tail = kVexaPositionListMiddle;
  void PushBack(uint8_t v) { e[tail++] = v; }
  void PushFront(uint8_t v) { e[--head] = v; }
};

// The list the coefficient planes start from (index 0, the DC, is not in it).
inline void VexaStartCoefList(VexaPositionList& list) {
  list.PushBack(VexaPositionEntry(4, 0));
  list.PushBack(VexaPositionEntry(24, 0));
  list.PushBack(VexaPositionEntry(44, 0));
  list.PushBack(VexaPositionEntry(1, 3));
  list.PushBack(VexaPositionEntry(2, 3));
  list.PushBack(VexaPositionEntry(3, 3));
}

// The list the residue planes start from.
inline void VexaStartResidueList(VexaPositionList& list) {
  list.PushBack(VexaPositionEntry(4, 0));
  list.PushBack(VexaPositionEntry(24, 0));
  list.PushBack(VexaPositionEntry(44, 0));
  list.PushBack(VexaPositionEntry(0, 2));
}

// One pass over the list, for one plane. Each question is one bit of the data:
//   here(k, mode): the entry holds a value of this plane (bit 1);
//   waits(j): index j of a group being opened holds no value of this plane
//     and waits at the front as a single entry (bit 1); its value comes now
//     (bit 0) otherwise;
//   onValue(k): reads or writes the value of index k; false stops at once.
// Returns false when onValue stopped the pass.
template <typename Here, typename Waits, typename OnValue>
inline bool VexaPositionPass(VexaPositionList& list, Here&& here, Waits&& waits,
                             OnValue&& onValue) {
  auto group = [&](uint32_t k) {
    for (uint32_t j = k; j < k + 4; ++j) {
      if (waits(j))
        list.PushFront(VexaPositionEntry(j, 3));
      else if (!onValue(j))
        return false;
    }
    return true;
  };
  for (uint32_t i = list.head; i < list.tail;) {
    const uint8_t e = list.e[i];
    const uint32_t k = e >> 2, mode = e & 3u;
    if (e == 0 || !here(k, mode)) {
      ++i;
      continue;
    }
    switch (mode) {
      case 0:
        list.e[i] = VexaPositionEntry(k + 4, 1);
        if (!group(k)) return false;
        break;
      case 1:
        list.e[i] = VexaPositionEntry(k, 2);
        list.PushBack(VexaPositionEntry(k + 4, 2));
        list.PushBack(VexaPositionEntry(k + 8, 2));
        list.PushBack(VexaPositionEntry(k + 12, 2));
        break;
      case 2:
        list.e[i] = 0;
        if (!group(k)) return false;
        ++i;
        break;
      default:
        list.e[i] = 0;
        if (!onValue(k)) return false;
        ++i;
        break;
    }
  }
  return true;
}
