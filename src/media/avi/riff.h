// Our own AVI 1.0 RIFF back-end: its file and stream objects, shared by the
// reader (riff_read.cpp), the writer (riff_write.cpp) and the stream calls
// (riff_backend.cpp).
//
// File layout written and read: RIFF 'AVI ' { LIST 'hdrl' { avih, LIST 'strl'
// { strh, strf } per stream }, JUNK, LIST 'movi' { ##db / ##wb / ##pc chunks },
// idx1 }. Chunk ids are the stream number in two decimal digits and a type:
// "db" uncompressed video, "dc" compressed video, "wb" sound, "pc" a palette
// change (first entry, entry count (0 = 256), flags, then R, G, B, 0 each).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "media/avi/avi_backend.h"
#include "platform/file.h"

namespace vexa::avi::riff {

constexpr uint32_t kRiff = FourCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = FourCC('L', 'I', 'S', 'T');
constexpr uint32_t kJunk = FourCC('J', 'U', 'N', 'K');
constexpr uint32_t kAvi = FourCC('A', 'V', 'I', ' ');
constexpr uint32_t kHdrl = FourCC('h', 'd', 'r', 'l');
constexpr uint32_t kAvih = FourCC('a', 'v', 'i', 'h');
constexpr uint32_t kStrl = FourCC('s', 't', 'r', 'l');
constexpr uint32_t kStrh = FourCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = FourCC('s', 't', 'r', 'f');
constexpr uint32_t kStrn = FourCC('s', 't', 'r', 'n');
constexpr uint32_t kMovi = FourCC('m', 'o', 'v', 'i');
constexpr uint32_t kRec = FourCC('r', 'e', 'c', ' ');
constexpr uint32_t kIdx1 = FourCC('i', 'd', 'x', '1');
constexpr uint32_t kAvix = FourCC('A', 'V', 'I', 'X');
constexpr uint32_t kIndx = FourCC('i', 'n', 'd', 'x');

// Index entry flags.
constexpr uint32_t kIndexList = 0x1;
constexpr uint32_t kIndexKeyFrame = 0x10;
constexpr uint32_t kIndexNoTime = 0x100;
// avih flags.
constexpr uint32_t kAvihHasIndex = 0x10;
constexpr uint32_t kAvihIsInterleaved = 0x100;
// strh flag: the video stream carries palette changes.
constexpr uint32_t kStreamPaletteChanges = 0x10000;

// Streams a file may hold (two decimal digits name them).
constexpr uint32_t kMaxStreams = 100;
// The largest header list, format and palette change the reader accepts.
constexpr uint32_t kMaxHeaderList = 1u << 20;
constexpr uint32_t kMaxFormat = 64 * 1024;
// Picture sides the reader accepts.
constexpr int32_t kMaxSide = 32768;
// The writer places the 'movi' list here; the header list and a JUNK filler
// go before it.
constexpr uint32_t kWriterMoviList = 16384 - 12;

enum class ChunkKind : uint8_t { kData, kPalette };

// One chunk of a stream as the index (or a scan of movi) gives it. An
// index entry is checked against the file by arithmetic at the open; the
// chunk header it names is checked when the chunk is first read (checked).
struct Chunk {
  uint64_t offset;       // file offset of the chunk's data
  uint32_t size;         // bytes of data
  uint32_t firstSample;  // stream sample of the chunk's first byte (data chunks)
  ChunkKind kind;
  bool checked;   // the chunk header at offset - 8 was seen to be id and size
  uint16_t type;  // the id's last two characters ("db", "wb", ...)
};

struct RiffStreamData {
  AviStreamInfo info{};
  std::vector<uint8_t> format;  // strf as it stands at sample 0
  std::vector<Chunk> chunks;    // in file order
  // The OpenDML super index ('indx'): where each standard index chunk of
  // the stream lies and its size.
  std::vector<std::pair<uint64_t, uint32_t>> superIndex;
  // Reading: data chunk indices (video: one per frame), sound blocks total.
  std::vector<uint32_t> frames;
  uint64_t totalSamples = 0;
  uint32_t block = 0;  // sound: bytes a sample (block align)
  // Reading a file whose movi list breaks: the stream holds fewer samples
  // than its header says (or, for sound, another count): wholeSamples lie
  // before the break, which falls in video frame breakFrame (1-based).
  bool broken = false;
  uint32_t wholeSamples = 0, breakFrame = 0;
  // Writing: the format as it stands now (palette changes applied), whether a
  // format was set, and the largest chunk written.
  std::vector<uint8_t> currentFormat;
  bool formatSet = false;
  uint32_t largestChunk = 0;
};

struct RiffFile : AviFile {
  plat::File* handle = nullptr;
  bool writing = false;
  bool writeFailed = false;
  uint32_t references = 1;
  uint64_t fileSize = 0;
  uint64_t readPosition = UINT64_MAX;  // where the handle stands after a read
  // Reading: the avih fields.
  uint32_t microSecPerFrame = 0, avihFlags = 0, avihFrames = 0, width = 0, height = 0;
  uint32_t avihStreams = 0;
  // Reading: what the walk of the file found. cut: the file ends before its
  // RIFF size; indexMismatch: an index entry names no chunk of its id and
  // size at its offset, or the index runs past the end of the RIFF;
  // headerMismatch: a whole file's video header claims more frames than it
  // holds, or a sample size its frames do not have.
  // breakAt: the offset of the first chunk of movi that is cut short or
  // damaged (0: none), breakDamaged: damage rather than the file's end.
  // extended: another RIFF ('AVIX') follows the first, whose frames the
  // headers count and this reader does not read. headerImpossible: the
  // headers contradict themselves (the main header's stream count is not
  // the number of stream lists, a stream's scale or rate is 0).
  bool cut = false, indexMismatch = false, headerMismatch = false, breakDamaged = false;
  // extended: the first RIFF is followed by 'AVIX' ones, whose movi lists
  // are read too. indexMissing: the main header says there is an index and
  // none can be used (missing, zeroed or cut). rescanned: a chunk an index
  // named was not there when it was read, and movi was walked instead.
  bool extended = false, headerImpossible = false, indexMissing = false, rescanned = false;
  bool riffAvi = false;  // the file starts as a RIFF 'AVI '
  uint64_t breakAt = 0;
  // Where the first movi list's code lies and where it ends; where each
  // further RIFF's movi list lies (code, end).
  uint64_t moviCode = 0, moviEnd = 0;
  std::vector<std::pair<uint64_t, uint64_t>> extraMovi;
  std::vector<RiffStreamData> streams;
  // Writing: where the next chunk goes and the index of everything written.
  uint64_t writePosition = 0;
  struct IndexEntry {
    uint32_t id, flags, offset, size;
  };
  std::vector<IndexEntry> index;
};

struct RiffStream : AviStream {
  RiffFile* file = nullptr;
  uint32_t number = 0;  // index into file->streams
  uint32_t references = 1;
  // A pass-through "compressed" stream holds the plain stream it writes into.
  RiffStream* plain = nullptr;
};

struct RiffGetFrame : AviGetFrame {
  RiffStream* stream = nullptr;
  std::vector<uint8_t> dib;    // header, palette, pixels
  std::vector<uint8_t> chunk;  // the frame chunk as read
};

const AviBackend* Backend();

// Reader: parses a file opened for reading (streams, formats, chunk lists);
// false when it is no usable AVI.
bool ReadFile(RiffFile* file);
// Before chunk c of a stream is read: true when its header is what the
// index said (checked once). Otherwise the file's chunk lists are made again
// from a walk of its movi lists, which finds where it breaks, and false is
// returned: the caller looks the chunk up again.
bool CheckChunk(RiffFile* file, RiffStreamData& s, size_t c);
// Whether the platform's reader may be given the named file: false for an
// AVI that is cut short, damaged, indexed wrongly, whose video header does
// not match its frames or whose headers contradict themselves (our reader
// reads those), for one with a run-length coded frame that is not whole,
// for one our reader finds no stream in (it refuses those) and for a file
// that is no RIFF file at all; true for a whole one and for RIFF files that
// are no AVI.
bool PlatformMayRead(const char* name);
// Whether the platform's media graphs may be given the named file: false for
// a RIFF AVI that PlatformMayRead keeps from the platform, true for any other.
bool PlatformMayRender(const char* name);
// The same for a file ReadFile has read (read: its answer; noMemory: it ran
// out of memory).
bool PlatformMayReadFile(RiffFile* file, bool read, bool noMemory);
// Reads the named file once for the choice: when our reader is to read it,
// the file read (one reference) and platformMay false; otherwise null, with
// platformMay true when the platform may have it.
RiffFile* OpenForPlatformChoice(const char* name, bool* platformMay);
// The stream of a type and number in a file read, or null; takes the
// caller's reference to the file.
AviStream* StreamOf(RiffFile* file, uint32_t type, uint32_t number);
// Bytes of a stream's format as in force at a sample (palette changes applied).
std::vector<uint8_t> FormatAt(const RiffFile* file, const RiffStreamData& s, int64_t sample);
// Reads len bytes at offset; false on a short read.
bool ReadAt(RiffFile* file, uint64_t offset, void* buffer, uint32_t len);

// Writer.
AviStream* CreateStream(RiffFile* file, const AviStreamInfo* info);
bool SetFormat(RiffStream* stream, int32_t position, const void* format, int32_t size);
bool Write(RiffStream* stream, int32_t start, int32_t samples, const void* buffer, int32_t bytes,
           uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten);
// Writes the header list, the index and the sizes; false on a write failure.
bool Finish(RiffFile* file);

// Reference counting of files: the file is finished (when written) and freed
// when the last reference goes. Release is false when it finished a written
// file and could not complete it (a failed write, or no memory).
void AddRef(RiffFile* file);
bool Release(RiffFile* file);

// Little-endian access.
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The stream number and type of a chunk id ("01wb" gives 1 and "wb"); false
// when the first two characters are not digits.
inline bool ChunkStream(uint32_t id, uint32_t* number, uint32_t* type) {
  const uint32_t d0 = (id & 0xFF) - '0', d1 = ((id >> 8) & 0xFF) - '0';
  if (d0 > 9 || d1 > 9) return false;
  *number = d0 * 10 + d1;
  *type = id >> 16;
  return true;
}
inline uint32_t ChunkId(uint32_t number, char a, char b) {
  return FourCC(static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10), a, b);
}
inline uint32_t TwoCC(char a, char b) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8;
}

// Bytes of one uncompressed DIB of the header's size, or 0 when the header
// is not an uncompressed picture this back-end shows.
uint64_t DibImageBytes(const AviBitmapHeader& h);
// Palette entries that follow a bitmap header in a format of size bytes.
uint32_t DibPaletteEntries(const AviBitmapHeader& h, uint32_t formatSize);

}  // namespace vexa::avi::riff
