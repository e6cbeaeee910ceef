// The hand-assembled golden stream: a 4 x 4 KVN2 stream of one frame holding
// one solid block of colour 7, with colour 7 pure red. Written from the
// format alone, independent of HuffEncoder, so a reader and a writer that are
// wrong in the same way cannot both pass.
//
// Header (104 bytes): "KVN2", width 4, height 4, 1 frame, period 100, flags
// 0, tree data 10 bytes, node storage 12, 12, 12, 20, every other word 0.
// Frame-size table [8]; frame-type table [0x01] (a palette record).
// Tree data, least significant bit first:
//   0, 0, 0                    mono map, mono colour, full block: absent
//   1                          block types: present
//   1, 0, 0x03 (8 bits), 0     low-byte sub-tree: the single byte 0x03
//   1, 0, 0x07 (8 bits), 0     high-byte sub-tree: the single byte 0x07
//   0, 1, 2 (16 bits each)     the escapes
//   0, (0x0703: 0 bits), 0     a single leaf
//   = D8 80 0E 00 00 04 00 08 00 00 (76 bits and 4 zero bits)
// Frame (8 bytes): 02 (L = 2), 86 (keep colours 0-6), 3F 00 00 (colour 7 =
// 63, 0, 0 widened to 255, 0, 0), FF (keep 128), F7 (keep 120), 00 (padding).
// The video bits are empty: the one block-type value 0x0703 (solid, run 1,
// colour 7) costs no bits.
#pragma once
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> GoldenKavrinStream() {
  std::vector<uint8_t> b(127, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 0x324E564B);
  put(4, 4);
  put(8, 4);
  put(12, 1);
  put(16, 100);
  put(52, 10);
  put(56, 12);
  put(60, 12);
  put(64, 12);
  put(68, 20);
  const uint8_t rest[] = {8,    0,    0,    0,    0x01, 0xD8, 0x80, 0x0E, 0x00, 0x00, 0x04, 0x00,
                          0x08, 0x00, 0x00, 0x02, 0x86, 0x3F, 0x00, 0x00, 0xFF, 0xF7, 0x00};
  for (size_t i = 0; i < sizeof rest; ++i) b[104 + i] = rest[i];
  return b;
}
