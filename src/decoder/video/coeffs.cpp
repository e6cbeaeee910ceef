#include "decoder/video/coeffs.h"

#include <cstring>

#include "decoder/video/tables.h"

namespace {

// The position list: entries added at the front grow down from kMiddle, those
// added at the back grow up. At most 64 front and 6 + 9 back entries.
constexpr uint32_t kMiddle = 72;
constexpr uint32_t kListSize = kMiddle + 24;

inline uint8_t Entry(uint32_t k, uint32_t mode) {
  return static_cast<uint8_t>(k * 4 + mode);
}

struct PositionList {
  uint8_t e[kListSize];
  uint32_t head = kMiddle, tail = kMiddle;
  void PushBack(uint8_t v) { e[tail++] = v; }
  void PushFront(uint8_t v) { e[--head] = v; }
};

// One pass over the list. OnValue(k) reads the value of scan index k and
// returns false to stop reading at once.
template <typename OnValue>
bool Pass(VexaBitReader& r, PositionList& list, OnValue&& onValue) {
  // Reads a group k..k+3: 1 = not yet (a single entry at the front), 0 = the value now.
  auto group = [&](uint32_t k) {
    for (uint32_t j = k; j < k + 4; ++j) {
      if (VexaBitRead1(r))
        list.PushFront(Entry(j, 3));
      else if (!onValue(j))
        return false;
    }
    return true;
  };
  for (uint32_t i = list.head; i < list.tail;) {
    const uint8_t e = list.e[i];
    if (e == 0 || !VexaBitRead1(r)) {
      ++i;
      continue;
    }
    const uint32_t k = e >> 2;
    switch (e & 3) {
      case 0:  // the group, then the same entry as 16 indexes from k + 4
        list.e[i] = Entry(k + 4, 1);
        if (!group(k)) return false;
        break;
      case 1:  // four groups: this one stays, three go to the back
        list.e[i] = Entry(k, 2);
        list.PushBack(Entry(k + 4, 2));
        list.PushBack(Entry(k + 8, 2));
        list.PushBack(Entry(k + 12, 2));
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

}  // namespace

uint32_t VexaReadDctCoeffs(VexaBitReader& reader, int16_t coef[64]) {
  VexaBitReader r = reader;
  const uint32_t planes = VexaBitRead(r, 4);
  for (int i = 1; i < 64; ++i) coef[i] = 0;
  if (planes == 0) {
    reader = r;
    return 0;
  }
  int16_t values[64] = {};
  PositionList list;
  list.PushBack(Entry(4, 0));
  list.PushBack(Entry(24, 0));
  list.PushBack(Entry(44, 0));
  list.PushBack(Entry(1, 3));
  list.PushBack(Entry(2, 3));
  list.PushBack(Entry(3, 3));
  for (uint32_t b = planes; b-- > 0;) {
    Pass(r, list, [&](uint32_t k) {
      int32_t v;
      if (b == 0) {
        v = VexaBitRead1(r) ? -1 : 1;
      } else {
        const uint32_t t = VexaBitRead(r, b + 1);
        v = static_cast<int32_t>((1u << b) + (t & ((1u << b) - 1)));
        if ((t >> b) & 1u) v = -v;
      }
      values[k] = static_cast<int16_t>(v);
      return true;
    });
  }
  for (int k = 1; k < 64; ++k) coef[VexaCoefScan[k]] = values[k];
  reader = r;
  return planes;
}

void VexaReadResidue(VexaBitReader& reader, int8_t residue[64], uint32_t n) {
  VexaBitReader r = reader;
  uint32_t m = 1u << VexaBitRead(r, 3);
  PositionList list;
  list.PushBack(Entry(4, 0));
  list.PushBack(Entry(24, 0));
  list.PushBack(Entry(44, 0));
  list.PushBack(Entry(0, 2));
  uint8_t nonZero[64];
  uint32_t nonZeroCount = 0;
  const uint32_t stop = n + 1;
  uint32_t changes = 0;
  for (;;) {
    for (uint32_t j = 0; j < nonZeroCount; ++j) {
      if (!VexaBitRead1(r)) continue;
      // Further from zero, as the value is kept: a signed byte.
      uint8_t& v = reinterpret_cast<uint8_t&>(residue[nonZero[j]]);
      v = static_cast<uint8_t>(static_cast<int8_t>(v) < 0 ? v - m : v + m);
      if (++changes == stop) {
        reader = r;
        return;
      }
    }
    const bool go = Pass(r, list, [&](uint32_t k) {
      residue[k] = static_cast<int8_t>(static_cast<uint8_t>(VexaBitRead1(r) ? 0u - m : m));
      nonZero[nonZeroCount++] = static_cast<uint8_t>(k);
      return ++changes != stop;
    });
    if (!go || m == 1) break;
    m >>= 1;
  }
  reader = r;
}

void VexaAddResidueTo(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch,
                      VexaBitReader& r, uint32_t n) {
  int8_t residue[64] = {};
  VexaReadResidue(r, residue, n);
  int8_t natural[64];
  for (int k = 0; k < 64; ++k) natural[VexaCoefScan[k]] = residue[k];
  for (int y = 0; y < 8; ++y, dst += dstPitch, src += srcPitch)
    for (int x = 0; x < 8; ++x)
      dst[x] = static_cast<uint8_t>(src[x] + static_cast<uint8_t>(natural[y * 8 + x]));
}

void VexaAddResidue(uint8_t* dst, const uint8_t* src, VexaBitReader& r, uint32_t n,
                    uint32_t pitch) {
  VexaAddResidueTo(dst, pitch, src, pitch, r, n);
}
