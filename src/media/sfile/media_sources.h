// The sound input's sources that the platform's media readers provide
// (AVIFile, QuickTime, DirectShow) and the movie inside an executable. Each
// open fills the record's source format, total and reader handle and returns
// true, or leaves the record as it was and returns false.
#pragma once
#include <cstdint>

struct SFile;

namespace vexa::sfile {

// The three media attempts, each run under the crash guard by the caller.
// framePeriod receives the medium's video frame period in 10 us units for
// frame-number ranges (0: ranges are milliseconds).
bool OpenDirectShowSound(SFile* s, const char* name, uint32_t* framePeriod);
bool OpenAviSound(SFile* s, const char* name, int32_t track, uint32_t* framePeriod);
bool OpenQuickTimeSound(SFile* s, const char* name, int32_t track, uint32_t* framePeriod);
// After the range step: AVIFile and QuickTime count their start themselves.
bool StartMediaSound(SFile* s, uint32_t startMs);
// Reads up to want bytes of kinds 3, 5 and 7; 0 ends the source.
uint32_t ReadMediaSound(SFile* s, uint8_t* to, uint32_t want);
void ResetMediaSound(SFile* s);
void CloseMediaSound(SFile* s);

// The byte offset of the movie appended to an executable (".EXE", ".SCR"),
// from the marker in its string resource; false when there is none.
bool ExecutableMovieOffset(const char* name, uint32_t* offset);

}  // namespace vexa::sfile
