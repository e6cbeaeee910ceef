/*
 * Builds a small PE image in memory: a kFileAlign-byte header area, then one .rsrc section of
 * string-table resources. Resources lays out the resource tree and string blocks with RVAs based
 * at kSectionRva. BuildPe then writes the DOS, COFF, optional and section headers around that
 * section, copies it to file offset kFileAlign, and adds the appended bytes after the padded
 * section.
 */
#include "pe_writer.h"

#include <cstring>

namespace vexatest {
namespace {

// Little-endian stores into bytes that already exist; neither helper grows the vector, so callers
// size it first.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kFileAlign = 0x200;

// The .rsrc section: root (type 6) -> one name directory per block -> one
// language (0x409) -> data entry -> block data.
std::vector<uint8_t> Resources(const PeStrings& spec) {
  // Only ids 0-31 are read. A block holds 16 strings, each a 16-bit length followed by one 16-bit
  // unit per byte, so absent ids still take a zero length word. A block with no given id is left
  // out.
  std::map<uint32_t, std::vector<uint8_t>> blocks;  // resource id -> data
  for (uint32_t block = 1; block <= 2; ++block) {
    bool any = false;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < 16; ++i) {
      auto it = spec.strings.find((block - 1) * 16 + i);
      std::string s = it == spec.strings.end() ? "" : it->second;
      any |= it != spec.strings.end();
      size_t at = data.size();
      data.resize(at + 2 + 2 * s.size());
      Put16(data, at, static_cast<uint32_t>(s.size()));
      for (size_t c = 0; c < s.size(); ++c) Put16(data, at + 2 + 2 * c, static_cast<uint8_t>(s[c]));
    }
    if (any) blocks[block] = data;
  }
  uint32_t n = static_cast<uint32_t>(blocks.size());
  // Layout: root(16+8) type dir(16+8n) n x (lang dir 16+8) n x data entry 16, data.
  uint32_t rootAt = 0, typeAt = 24, langAt = typeAt + 16 + 8 * n, entryAt = langAt + 24 * n;
  // Two blocks give the type directory at 24, language directories at 56 and 80, data entries at
  // 104 and 120, and string data from 136.
  uint32_t dataAt = entryAt + 16 * n;
  std::vector<uint8_t> r(dataAt);
  // Each directory header is 16 bytes and ends in its id-entry count. An entry's offset with the
  // top bit set names a subdirectory; without that bit it names a data entry.
  Put16(r, rootAt + 14, 1);
  Put32(r, rootAt + 16, 6);
  Put32(r, rootAt + 20, 0x80000000u | typeAt);
  Put16(r, typeAt + 14, static_cast<uint32_t>(n));
  uint32_t i = 0;
  for (auto& [id, data] : blocks) {
    Put32(r, typeAt + 16 + 8 * i, id);
    Put32(r, typeAt + 20 + 8 * i, 0x80000000u | (langAt + 24 * i));
    Put16(r, langAt + 24 * i + 14, 1);
    Put32(r, langAt + 24 * i + 16, 0x409);
    Put32(r, langAt + 24 * i + 20, entryAt + 16 * i);
    // Block data goes in ascending id order, padded to 4 bytes, and its data entry takes the RVA
    // and the unpadded size.
    uint32_t at = static_cast<uint32_t>(r.size());
    r.insert(r.end(), data.begin(), data.end());
    while (r.size() % 4) r.push_back(0);
    Put32(r, entryAt + 16 * i, kSectionRva + at);
    Put32(r, entryAt + 16 * i + 4, static_cast<uint32_t>(data.size()));
    ++i;
  }
  return r;
}

}  // namespace

std::vector<uint8_t> BuildPe(const PeStrings& spec, const std::vector<uint8_t>& appended) {
  std::vector<uint8_t> rsrc = Resources(spec);
  // A 700-byte section takes 1024 file bytes, and the image size below becomes 0x2000.
  uint32_t rawSize =
      (static_cast<uint32_t>(rsrc.size()) + kFileAlign - 1) / kFileAlign * kFileAlign;
  uint32_t optionalSize = spec.pe32Plus ? 240 : 224;
  std::vector<uint8_t> b(kFileAlign + rawSize);
  b[0] = 'M';
  b[1] = 'Z';
  uint32_t pe = 0x40;
  Put32(b, 0x3C, pe);
  std::memcpy(&b[pe], "PE\0\0", 4);
  uint32_t coff = pe + 4;
  Put16(b, coff, spec.pe32Plus ? 0x8664 : 0x14C);
  Put16(b, coff + 2, 1);  // sections
  Put16(b, coff + 16, optionalSize);
  Put16(b, coff + 18, spec.pe32Plus ? 0x2022 : 0x2102);  // executable DLL-like image
  uint32_t opt = coff + 20;
  Put16(b, opt, spec.pe32Plus ? 0x20B : 0x10B);
  // Data directories follow the 112- or 96-byte fixed part, so 16 of 8 bytes make the 240- or
  // 224-byte optional header; the resource directory is entry 2.
  uint32_t dirs = spec.pe32Plus ? opt + 112 : opt + 96;
  if (spec.pe32Plus) {
    Put32(b, opt + 24, 0x10000000);  // image base (64-bit field, low half)
  } else {
    Put32(b, opt + 28, 0x10000000);
  }
  Put32(b, opt + 32, 0x1000);                                       // section alignment
  Put32(b, opt + 36, kFileAlign);                                   // file alignment
  Put16(b, opt + 40, 4);                                            // OS version
  Put16(b, opt + 48, 4);                                            // subsystem version
  Put32(b, opt + 56, kSectionRva + ((rawSize + 0xFFF) & ~0xFFFu));  // size of image
  Put32(b, opt + 60, kFileAlign);                                   // size of headers
  Put16(b, opt + 68, 2);                                            // GUI subsystem
  Put32(b, dirs - 4, 16);                                           // directory count
  Put32(b, dirs + 16, kSectionRva);
  Put32(b, dirs + 20, static_cast<uint32_t>(rsrc.size()));
  uint32_t sec = opt + optionalSize;
  std::memcpy(&b[sec], ".rsrc", 5);
  Put32(b, sec + 8, static_cast<uint32_t>(rsrc.size()));
  Put32(b, sec + 12, kSectionRva);
  Put32(b, sec + 16, rawSize);
  Put32(b, sec + 20, kFileAlign);
  Put32(b, sec + 36, 0x40000040u);  // initialised data, readable
  std::memcpy(&b[kFileAlign], rsrc.data(), rsrc.size());
  b.insert(b.end(), appended.begin(), appended.end());
  return b;
}

}  // namespace vexatest
