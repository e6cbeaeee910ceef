// ExeOffsetString through the portable string-table reader.
#include "media/exe_offset/exe_offset.h"
#include "platform/file.h"

namespace vexa::media {
namespace {

// Adapts a platform file to ExeReadFn: a read counts only when the seek succeeds and every one of
// the `length` bytes arrives, so a read that runs past the file's end reports false.
bool ReadFile(void* context, uint64_t offset, void* buffer, uint32_t length) {
  auto* f = static_cast<plat::File*>(context);
  uint32_t got = 0;
  return plat::FileSeek(f, static_cast<int64_t>(offset)) &&
         plat::FileRead(f, buffer, length, &got) && got == length;
}

}  // namespace

uint32_t ExeOffsetString(const char* name, uint32_t* offset) {
  plat::File* f =
      plat::FileOpen(name, plat::kFileRead, plat::FileShare::kRead, plat::FileMode::kOpenExisting);
  if (!f) return 0;
  bool found;
  try {
    std::vector<uint8_t> block;
    // Block 1 is tried only when block 2 is absent; if block 2 is found but holds no marker, ||
    // has already stopped, so the answer is 0 and block 1 is not read.
    found = (ExeFindStringBlock(ReadFile, f, 2, &block) ||
             ExeFindStringBlock(ReadFile, f, 1, &block)) &&
            ExeOffsetInBlock(block.data(), block.size(), offset);
  } catch (...) {
    plat::FileClose(f);  // no memory for the string table: the caller's answer
    throw;
  }
  plat::FileClose(f);
  return found ? 1 : 0;
}

}  // namespace vexa::media
