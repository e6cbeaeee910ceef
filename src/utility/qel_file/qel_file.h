// QELFile: a disk file with one buffer that serves either reading or writing,
// 64-bit positions, and a bit layer (least significant bit first) on top of
// the byte layer. The exports are declared in qelutil.h. The bit layer stays
// apart from the codecs' bit readers and writers: it works a byte at a time
// through the file's buffer, as the exports define it.
#pragma once
#include <cstdint>

#include "common/api.h"
#include "platform/file.h"
#include "qelutil.h"

struct QELFile {
  plat::File* handle;       // null when closed
  uint32_t writeError;      // 1 once a write delivered fewer bytes than asked
  char name[260];           // the name given at open (259 characters at most)
  uint8_t* rawBuffer;       // the buffer allocation, or null
  uint8_t* buffer;          // rawBuffer rounded up to a multiple of 4096
  uint32_t capacity;        // buffer size in bytes
  uint32_t validEnd;        // reading: bytes of the last refill; writing: collect limit
  uint32_t position;        // current byte index in the buffer
  uint64_t systemPosition;  // where the system file pointer stands
  uint64_t cachedSize;      // file size known so far; all ones when unknown
  uint32_t bitCount;        // writing: bits collected (0..7); reading: bits of the held byte used
  uint32_t bitByte;         // the partial byte
  uint32_t mode;            // 1 writing, 0 reading
};

namespace vexa::qelfile {

constexpr uint32_t kMinBuffer = 4096;
constexpr uint64_t kUnknownSize = ~0ull;
constexpr uint32_t kModeRead = 0, kModeWrite = 1;

// Opens or creates behind QELFileCreate and QELFileCreateWithRead.
QELFile* QELFileCreateWithSharing(const char* name, int32_t bufferSize, bool shareReading);
// Creates a temporary only where nothing has the name: what sits there (a
// file of another run or of the user, a link) is never opened, followed or
// removed; the caller picks another name. With
// modeOf, the file takes that file's mode and owner (plat::FileTakeAccessOf).
QELFile* QELFileCreateTemporary(const char* name, int32_t bufferSize, bool shareReading,
                                const char* modeOf = nullptr);

// Makes the buffer on first use; false when there is none (transfers then go
// straight to the system).
bool EnsureBuffer(QELFile* f);

// Switch the record to reading or writing at its logical position (the
// partial byte of writing is completed, the held byte of reading dropped).
void BeginReading(QELFile* f);
void BeginWriting(QELFile* f);

// The seek helpers: the new system position, or all ones on failure.
uint64_t QELSeekFromStart(plat::File* handle, int64_t distance);
uint64_t QELSeekFromCurrent(plat::File* handle, int64_t distance);
uint64_t QELSeekFromEnd(plat::File* handle, int64_t distance);

}  // namespace vexa::qelfile
