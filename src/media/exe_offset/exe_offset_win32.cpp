// ExeOffsetString through the system's resource loader: the program file is
// loaded as a data file (no code of it runs) and its string block read.
#include <windows.h>

#include <cstring>

#include "media/exe_offset/exe_offset.h"

namespace vexa::media {
namespace {

bool LoadBlock(HMODULE module, uint32_t block, std::vector<uint8_t>* data) {
  HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(block), MAKEINTRESOURCEA(6));
  if (!info) return false;
  DWORD size = SizeofResource(module, info);
  HGLOBAL loaded = LoadResource(module, info);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size > kExeStringBlockMax) return false;
  data->assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
  return true;
}

}  // namespace

uint32_t ExeOffsetString(const char* name, uint32_t* offset) {
  if (!name) return 0;
  HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 0;
  std::vector<uint8_t> block;
  bool found = (LoadBlock(module, 2, &block) || LoadBlock(module, 1, &block)) &&
               ExeOffsetInBlock(block.data(), block.size(), offset);
  FreeLibrary(module);
  return found ? 1 : 0;
}

}  // namespace vexa::media
