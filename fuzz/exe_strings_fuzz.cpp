// Arbitrary bytes as a program file: the string-table walk for blocks 1 and
// 2 and the marker scan, from memory.
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/exe_offset/exe_offset.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size;
};

bool Read(void* c, uint64_t offset, void* buffer, uint32_t length) {
  auto* b = static_cast<Bytes*>(c);
  if (offset > b->size || length > b->size - offset) return false;
  std::memcpy(buffer, b->data + offset, length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes b{data, size};
  std::vector<uint8_t> block;
  uint32_t offset;
  for (uint32_t id = 1; id <= 2; ++id)
    if (vexa::media::ExeFindStringBlock(Read, &b, id, &block))
      vexa::media::ExeOffsetInBlock(block.data(), block.size(), &offset);
  vexa::media::ExeOffsetInBlock(data, size, &offset);
  return 0;
}
