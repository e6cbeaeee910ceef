// The readers of other parts of the library that the graphics input opens
// (Flic, RLA, QuickTime, DirectShow, AVIFile, the sound input for sound-only
// inputs), behind one table. Each entry fills the record's kind, size, rate,
// frame count, bits and sound/alpha fields on success; a fetch sets the
// current frame (base, pitch, bits, frame bytes, frame palette). A reader
// that is not part of the build reports "not available" by failing, and
// detection goes on to the next kind.
#pragma once
#include "media/gfile/gfile.h"

namespace vexa::media {

enum GFileReaderFetch : int {
  kGFileFetchOk = 0,
  kGFileFetchCrashed = 1,  // the platform reader crashed
  kGFileFetchNothing = 2,  // no frame came (the output keeps the last one)
  kGFileFetchBroken = 3,   // the movie broke before this frame (the reader has said where)
};

struct GFileReaders {
  bool (*flicOpen)(GFile* g, const char* name);
  bool (*rlaOpen)(GFile* g, const char* name);
  bool (*quickTimeOpen)(GFile* g, const char* name);
  bool (*directShowOpen)(GFile* g, const char* name);
  bool (*aviOpen)(GFile* g, const char* name);
  // Sound only: the sound input's name, total bytes, rate and block size.
  bool (*soundOpen)(GFile* g, const char* name);
  // The fetch of the current kind (Flic, RLA, QuickTime, DirectShow, AVI):
  // one of GFileReaderFetch.
  int (*fetch)(GFile* g);
  void (*close)(GFile* g);
};

// The table in use; tests install recording fakes (null restores the
// default, the readers linked into the library).
const GFileReaders& GFileReaderTable();
void GFileSetReaders(const GFileReaders* readers);

}  // namespace vexa::media
