// SFile: the sound input. Any sound source the tool set reads (WAV, raw PCM,
// list files and numbered sequences, Kavrin and Vexa sound tracks, also
// inside executables, and the platform's media readers) delivered as PCM at
// the rate, width and channel count the caller asks for.
//
// Use (the host, the compressed-sound writer; one thread):
//   SFile* s = SFileOpen(name, rate, bits, channels, start, end, track, 0, 0, 0, callback);
//   while ((n = SFileGet(s, buffer, bytes)) != 0) use n bytes;
//   SFileReset(s);  // back to the start of the chosen range
//   SFileClose(s);
// The host reads the record's fields directly: its layout is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/api.h"
#include "media/host_fields.h"
#include "media/media_callback.h"
#include "qelutil.h"

struct KavinMovie;
struct VexaMovie;
struct VexaAudioTrack;

// SFileSourceKind.
enum : uint32_t {
  kSFileWave = 1,  // WAV or raw PCM through a QELFile
  kSFileKavrin = 2,
  kSFileAvi = 3,
  kSFileList = 4,
  kSFileQuickTime = 5,
  kSFileVexa = 6,
  kSFileDirectShow = 7,
};

constexpr uint32_t kSFileTextBytes = 1024;

// Fields in the host's order, 32-bit units without gaps (64-bit fields on
// 32-bit boundaries, as the host reads them).
#pragma pack(push, 4)
struct SFile {
  char name[kSFileTextBytes];      // as finally opened, default extension included
  char kindText[kSFileTextBytes];  // "Wave", "List", "Kavrin", "AVI", ...
  uint32_t end;                    // 1 once nothing more can be delivered
  uint32_t outRate, outBits, outChannels, outBlock;
  uint32_t outCounter;  // output sample frames delivered
  uint32_t srcRate, srcBits, srcChannels, srcBlock;
  uint32_t srcCounter;  // source sample frames consumed
  uint8_t* buffer;      // the source buffer (bufferSize bytes and a margin)
  uint8_t* bufferEnd;   // end of the valid bytes
  uint8_t* bufferRead;  // next byte to take
  uint32_t bufferSize;  // the read chunk
  uint32_t kavinTrackMask;
  uint32_t kind;  // SFileSourceKind
  int32_t nextLeft, nextRight;
  int32_t stepLeft, stepRight;            // 1/1024 units
  int32_t incrementLeft, incrementRight;  // 1/1024 units
  MediaCallback callback;
  uint64_t remaining;         // source bytes still to deliver
  uint64_t total;             // source bytes in the chosen range
  QELFile* soundFile;         // WAV or raw
  uint64_t dataStart;         // WAV or raw: file position of the first byte to deliver
  intptr_t executableHandle;  // native handle of an executable carrying a movie, or 0
  KavinMovie* kavinMovie;
  VexaMovie* vexaMovie;
  VexaAudioTrack* vexaTrack;
  uint64_t skip;       // source bytes still to discard (Kavrin, Vexa, DirectShow, list)
  uint32_t firstSkip;  // the skip set at open
  QELFile* listFile;
  SFile* child;  // the current list entry
  char sequencePattern[kSFileTextBytes];
  uint32_t sequenceNext, sequenceEnd;  // 0 = no sequence running
  void* aviStream;
  int32_t aviStreamStart;
  uint32_t aviPosition, aviFirstPosition;
  void* quickTimeSound;
  uint32_t quickTimeStart;  // ms
  void* directShowSound;
  int32_t repeatCount;  // further deliveries of the repeat line
  char repeatLine[kSFileTextBytes];
  int32_t repeatStart, repeatEnd;
  // Past the host's record (it reads the fields above, never the size):
  // Once the source broke part-way, where a list of sources ends too: 1 cut
  // short, 2 a frame that cannot be read (damage); 0 before.
  uint32_t broken;
  uint32_t brokenFrame;  // 1-based: the frame where it broke
  uint32_t toMovieEnd;   // the range runs to the movie's last frame
  uint32_t framePeriod;  // the source's frame period for the range (10 us units; 0: no frames)
  uint32_t listHeight;   // a list: the lists it holds, itself included
};
#pragma pack(pop)

#if defined(_WIN32) && defined(__i386__)
static_assert(offsetof(SFile, end) == 2048 && offsetof(SFile, outRate) == 2052);
static_assert(offsetof(SFile, srcCounter) == 2088 && offsetof(SFile, buffer) == 2092);
static_assert(offsetof(SFile, kind) == 2112 && offsetof(SFile, callback) == 2140);
static_assert(offsetof(SFile, remaining) == 2144 && offsetof(SFile, total) == 2152);
static_assert(offsetof(SFile, soundFile) == 2160 && offsetof(SFile, dataStart) == 2164);
static_assert(offsetof(SFile, skip) == 2188 && offsetof(SFile, firstSkip) == 2196);
static_assert(offsetof(SFile, sequencePattern) == 2208 && offsetof(SFile, sequenceNext) == 3232);
static_assert(offsetof(SFile, aviStream) == 3240 && offsetof(SFile, repeatCount) == 3268);
static_assert(offsetof(SFile, repeatLine) == 3272 && offsetof(SFile, repeatEnd) == 4300);
static_assert(offsetof(SFile, broken) == 4304);
#endif
// The host's declaration of this record (SFileRecord, the public header):
// each field it names, and the size.
VEXA_HOST_FIELD(SFile, SFileRecord, name, 0);
VEXA_HOST_FIELD(SFile, SFileRecord, kindText, 1024);
VEXA_HOST_FIELD(SFile, SFileRecord, end, 2048);
VEXA_HOST_FIELD(SFile, SFileRecord, outRate, 2052);
VEXA_HOST_FIELD(SFile, SFileRecord, outBits, 2056);
VEXA_HOST_FIELD(SFile, SFileRecord, outChannels, 2060);
VEXA_HOST_FIELD(SFile, SFileRecord, outBlock, 2064);
VEXA_HOST_FIELD(SFile, SFileRecord, outCounter, 2068);
VEXA_HOST_FIELD(SFile, SFileRecord, srcRate, 2072);
VEXA_HOST_FIELD(SFile, SFileRecord, srcBits, 2076);
VEXA_HOST_FIELD(SFile, SFileRecord, srcChannels, 2080);
VEXA_HOST_FIELD(SFile, SFileRecord, srcBlock, 2084);
VEXA_HOST_FIELD(SFile, SFileRecord, srcCounter, 2088);
VEXA_HOST_FIELD(SFile, SFileRecord, remaining, 2144);
VEXA_HOST_FIELD(SFile, SFileRecord, total, 2152);
static_assert(sizeof(SFile) == sizeof(SFileRecord));

namespace vexa::sfile {

// The messages of the sound input.
extern const char kTextNoFiles[];        // "No files in the list file."
extern const char kTextNoKavrinTrack[];  // "No sound found in the specified Kavrin track."
extern const char kTextNoKavrinSound[];  // "No sound found in the Kavrin file."
extern const char kTextNoVexaSound[];    // "No sound found in the Vexa file."
extern const char kTextOpenError[];      // "Error opening the audio input file."
extern const char kTextListTooLong[];    // a list that would open too many entries
extern const char kTextOutOfMemory[];    // "Out of memory"

// Bytes kept beyond bufferSize: the leftover of less than one source block
// that a refill keeps in front of a whole read chunk.
constexpr uint32_t kBufferMargin = 16;

// The warning of a source that broke part-way (its broken fields), through
// callback: the list's reports the break of its entry, which has none.
void ReportBreak(MediaCallback callback, const SFile* s);

// Copies at most size - 1 bytes and terminates.
void CopyText(char* out, const char* text, size_t size);
// Appends ext when the name has no extension; false when it does not fit.
bool WithDefaultExtension(char* out, const char* name, const char* ext, size_t size);

// Takes the next source sample frame as a pair in 16-bit range; sets end when
// the source is used up.
void ReadSample(SFile* s, int32_t* left, int32_t* right);
// The kind's read of up to want bytes into the buffer's end (before skip
// handling); *last when the source ends with these bytes.
uint32_t ReadSource(SFile* s, uint8_t* to, uint32_t want, bool* last);

// Reports that a movie's sound ends at a break (cut short, or a frame that
// cannot be read): frame is the 1-based video frame where it broke.
void ReportBreak(SFile* s, uint64_t frame, bool damaged);

// The next entry of the list or sequence: fills name (size bytes), start and
// end; an empty name at the end of the list.
void ListNext(SFile* s, char* name, size_t size, int32_t* start, int32_t* end);
// SFileGet of a list.
uint32_t ListGet(SFile* s, uint8_t* buffer, uint32_t bytes);
// Opens one entry with the list's output format.
SFile* OpenEntry(SFile* list, const char* name, int32_t start, int32_t end);
// An entry that did not open for want of memory: the list's call fails then
// (reported), never going on without the entry's sound.
bool EntryShortOfMemory(SFile* list);

// The range step's arithmetic: what start and end (ms, or -n frames against
// the frame period in 10 us units, 0: no frames) leave of a source's total.
struct RangeStep {
  bool moved;        // false: the range leaves the whole source
  uint64_t startMs;  // the start in milliseconds
  uint64_t skip;     // source bytes the start passes over
  uint64_t total;    // source bytes left in the range
};
RangeStep RangeOf(uint32_t kind, uint64_t total, uint32_t block, uint32_t rate, uint32_t period,
                  int32_t start, int32_t end);
// The range step on an open source (its kind's position moved to the start).
void ApplyRange(SFile* s, int32_t start, int32_t end, uint32_t period);

}  // namespace vexa::sfile
