// The offset of a video appended to a program file: the marker ':' and
// decimal digits in the program's string table (block 2, ids 16-31, or block
// 1 when block 2 is missing).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa::media {

// Finds the marker in the program file `name`; 1 with *offset set, else 0.
// The Windows builds read the string table through the system's resource
// loader (the file loaded as data); the others through ExeFindStringBlock.
uint32_t ExeOffsetString(const char* name, uint32_t* offset);

// Reads `length` bytes at `offset` of the program file; false when short.
using ExeReadFn = bool (*)(void* context, uint64_t offset, void* buffer, uint32_t length);

// The raw data of string block `block` (a string-table resource, first
// language) of a PE file read through `read`: false when the file is no PE
// file or has no such block. The data is at most kExeStringBlockMax bytes.
constexpr uint32_t kExeStringBlockMax = 16 * (2 + 2 * 65535);
bool ExeFindStringBlock(ExeReadFn read, void* context, uint32_t block, std::vector<uint8_t>* data);

// Scans a string block's strings (each a u16 length and that many 16-bit
// characters) for ':' followed by decimal digits; the first marker wins.
// Offsets beyond 32 bits are no marker.
bool ExeOffsetInBlock(const uint8_t* data, size_t size, uint32_t* offset);

}  // namespace vexa::media
