// A portable reader of a PE file's string-table resource: headers, section
// table, the three levels of the resource directory (type, name, language).
// Every offset comes from the file and is bounded before it is used.
#include <algorithm>
#include <cstring>

#include "media/exe_offset/exe_offset.h"

namespace vexa::media {
namespace {

constexpr uint32_t kStringType = 6;     // the string-table resource type
constexpr uint32_t kMaxSections = 96;   // the PE limit
constexpr uint32_t kMaxEntries = 4096;  // per resource directory

uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct Section {
  uint32_t address, size, rawSize, rawOffset;
};

struct Reader {
  ExeReadFn read;
  void* context;
  bool At(uint64_t offset, void* buffer, uint32_t length) const {
    return read(context, offset, buffer, length);
  }
};

// The resource section's bytes are read once; offsets inside the directory
// are relative to its start.
struct ResourceArea {
  std::vector<uint8_t> bytes;
  uint32_t address = 0;  // RVA of the directory
  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= bytes.size() && length <= bytes.size() - offset;
  }
};

// Finds the entry with the given id in the directory at `offset` (first entry
// when id is 0); *target receives its OffsetToData. False when absent.
bool FindEntry(const ResourceArea& area, uint32_t offset, uint32_t id, bool first,
               uint32_t* target) {
  if (!area.Has(offset, 16)) return false;
  const uint8_t* dir = area.bytes.data() + offset;
  uint32_t named = U16(dir + 12), ids = U16(dir + 14);
  uint32_t count = named + ids;
  if (count > kMaxEntries) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = uint64_t{offset} + 16 + 8ull * i;
    if (!area.Has(at, 8)) return false;
    const uint8_t* e = area.bytes.data() + at;
    uint32_t name = U32(e);
    if (first || (!(name & 0x80000000u) && name == id)) {
      *target = U32(e + 4);
      return true;
    }
  }
  return false;
}

}  // namespace

bool ExeFindStringBlock(ExeReadFn read, void* context, uint32_t block, std::vector<uint8_t>* data) {
  Reader r{read, context};
  uint8_t dos[64];
  if (!r.At(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
  uint32_t pe = U32(dos + 0x3C);
  uint8_t head[24];
  if (!r.At(pe, head, sizeof head) || std::memcmp(head, "PE\0\0", 4) != 0) return false;
  uint32_t sections = U16(head + 6), optionalSize = U16(head + 20);
  if (sections == 0 || sections > kMaxSections || optionalSize < 2 || optionalSize > 4096)
    return false;
  std::vector<uint8_t> opt(optionalSize);
  if (!r.At(uint64_t{pe} + 24, opt.data(), optionalSize)) return false;
  uint32_t magic = U16(opt.data());
  uint32_t countAt = magic == 0x10b ? 92 : magic == 0x20b ? 108 : 0;
  if (!countAt || countAt + 4 > optionalSize) return false;
  uint32_t directories = U32(opt.data() + countAt);
  uint32_t resourceAt = countAt + 4 + 2 * 8;
  if (directories < 3 || resourceAt + 8 > optionalSize) return false;
  uint32_t resourceRva = U32(opt.data() + resourceAt);
  if (resourceRva == 0) return false;

  std::vector<Section> table(sections);
  std::vector<uint8_t> raw(40ull * sections);
  if (!r.At(uint64_t{pe} + 24 + optionalSize, raw.data(), static_cast<uint32_t>(raw.size())))
    return false;
  for (uint32_t i = 0; i < sections; ++i) {
    const uint8_t* s = raw.data() + 40 * i;
    table[i] = {U32(s + 12), U32(s + 8), U32(s + 16), U32(s + 20)};
  }
  // Maps an RVA to the file: the section holding it, bounded by its raw data.
  auto locate = [&](uint32_t rva, uint64_t* fileOffset, uint32_t* available) {
    for (const Section& s : table) {
      if (rva >= s.address && rva - s.address < s.rawSize) {
        *fileOffset = uint64_t{s.rawOffset} + (rva - s.address);
        *available = s.rawSize - (rva - s.address);
        return true;
      }
    }
    return false;
  };

  ResourceArea area;
  area.address = resourceRva;
  uint64_t areaOffset;
  uint32_t areaSize;
  if (!locate(resourceRva, &areaOffset, &areaSize)) return false;
  // The directory is small; a limit keeps a lying size from costing memory,
  // and a section cut short by the end of the file is taken as far as it goes.
  if (areaSize > 64u << 20) areaSize = 64u << 20;
  uint8_t last;
  while (areaSize > 16 && !r.At(areaOffset + areaSize - 1, &last, 1)) areaSize /= 2;
  area.bytes.resize(areaSize);
  if (!r.At(areaOffset, area.bytes.data(), areaSize)) return false;

  uint32_t typeDir, nameDir, dataEntry;
  if (!FindEntry(area, 0, kStringType, false, &typeDir) || !(typeDir & 0x80000000u)) return false;
  if (!FindEntry(area, typeDir & 0x7FFFFFFFu, block, false, &nameDir) || !(nameDir & 0x80000000u))
    return false;
  if (!FindEntry(area, nameDir & 0x7FFFFFFFu, 0, true, &dataEntry) || (dataEntry & 0x80000000u))
    return false;
  if (!area.Has(dataEntry, 16)) return false;
  uint32_t dataRva = U32(area.bytes.data() + dataEntry);
  uint32_t dataSize = U32(area.bytes.data() + dataEntry + 4);
  if (dataSize > kExeStringBlockMax) return false;
  uint64_t dataOffset;
  uint32_t available;
  if (!locate(dataRva, &dataOffset, &available) || dataSize > available) return false;
  data->resize(dataSize);
  return dataSize == 0 || r.At(dataOffset, data->data(), dataSize);
}

bool ExeOffsetInBlock(const uint8_t* data, size_t size, uint32_t* offset) {
  size_t at = 0;
  while (at + 2 <= size) {
    size_t length = U16(data + at);
    at += 2;
    size_t chars = std::min(length, (size - at) / 2);
    for (size_t i = 0; i + 1 < chars; ++i) {
      if (U16(data + at + 2 * i) != ':') continue;
      uint64_t v = 0;
      size_t j = i + 1;
      bool digits = false;
      while (j < chars) {
        uint16_t c = U16(data + at + 2 * j);
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        if (v > 0xFFFFFFFFull) break;
        digits = true;
        ++j;
      }
      if (digits && v <= 0xFFFFFFFFull) {
        *offset = static_cast<uint32_t>(v);
        return true;
      }
    }
    at += 2 * chars;
  }
  return false;
}

}  // namespace vexa::media
