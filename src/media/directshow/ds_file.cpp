// The flat functions of the DirectShow reader.
#include <cstring>
#include <new>

#include "common/memory.h"
#include "media/directshow/directshow.h"
#include "media/directshow/ds_rules.h"
#include "media/directshow/hr_checker.h"
#include "media/directshow/media_reader.h"

using vexa::ds::HRChecker;
using vexa::ds::MediaAudioReader;
using vexa::ds::MediaVideoReader;

namespace {

// Allocates a record with utilmalloc and zeroes it, so reader, frame and palette start null;
// returns null when the allocation fails.
template <typename T>
T* NewRecord() {
  auto* r = static_cast<T*>(utilmalloc(sizeof(T)));
  if (r) std::memset(r, 0, sizeof(T));
  return r;
}

// Copies the reader's current format and frame pointer into the record after each fetch; palette
// and frame point into the reader, so they are only valid until DSFileClose.
void Publish(DSFile* f) {
  MediaVideoReader* r = f->reader;
  f->width = r->width;
  f->height = r->height;
  f->pitch = r->pitch;
  f->bits = r->bits;
  f->alpha = r->alpha;
  f->palette = r->palette;
  f->frame = r->frameCopy;
}

}  // namespace

DSFile* DSFileOpen(const char* name) {
  if (!name) return nullptr;
  DSFile* f = NewRecord<DSFile>();
  if (!f) return nullptr;
  MediaVideoReader* r = new (std::nothrow) MediaVideoReader;
  if (!r) {
    utilfree(f);
    return nullptr;
  }
  try {
    r->Open(name);
  } catch (...) {  // a failed graph, or no memory for it: the records go back
    // StopGraph returns at once when no graph was made and releases a half-built one otherwise, so
    // it can run before the delete whichever step of Open failed.
    r->StopGraph();
    delete r;
    utilfree(f);
    return nullptr;
  }
  f->reader = r;
  // Until the first frame: the connected format.
  f->width = r->connectedWidth;
  f->height = r->connectedHeight;
  f->pitch = r->connectedPitch;
  f->bits = r->connectedBits;
  f->alpha = r->connectedAlpha;
  f->palette = r->palette;
  // f->palette points at the reader's own palette array, which takes the connected palette here;
  // later Publish calls keep the same pointer.
  std::memcpy(r->palette, r->connectedPalette, sizeof r->palette);
  f->frameCount = r->frameCount;
  f->rateNumerator = r->rateNumerator;
  f->rateDenominator = r->rateDenominator;
  f->fileSize = r->fileSize;
  f->hasAudio = r->hasAudio;
  return f;
}

uint32_t DSFileGet(DSFile* f) {
  if (!f || !f->reader) return 0;
  MediaVideoReader* r = f->reader;
  // FrameTime turns the index into a time in 100 ns units from the rate, and also from the stream
  // duration spread over frameCount, taking the later.
  int64_t t = vexa::ds::FrameTime(f->nextFrame, r->rateNumerator, r->rateDenominator,
                                  r->durationCopy, r->frameCount);
  uint32_t result = r->FetchFrame(t);
  Publish(f);
  // The index advances even when FetchFrame took no new sample and returned 0.
  f->nextFrame++;
  return result;
}

void DSFileClose(DSFile* f) {
  if (!f) return;
  if (f->reader) {
    f->reader->StopGraph();
    delete f->reader;
  }
  std::memset(f, 0, sizeof *f);
  utilfree(f);
}

DSSFile* DSSFileOpen(const char* name, uint32_t) {
  if (!name) return nullptr;
  DSSFile* f = NewRecord<DSSFile>();
  if (!f) return nullptr;
  MediaAudioReader* r = new (std::nothrow) MediaAudioReader;
  if (!r) {
    utilfree(f);
    return nullptr;
  }
  try {
    r->Open(name);
  } catch (...) {  // a failed graph, or no memory for it: the records go back
    r->StopGraph();
    delete r;
    utilfree(f);
    return nullptr;
  }
  f->reader = r;
  f->rate = r->rate;
  f->bits = r->bits;
  f->channels = r->channels;
  f->totalBytes = r->totalBytes;
  return f;
}

uint32_t DSSFileGet(DSSFile* f, void* buffer, uint32_t bytes) {
  if (!f || !f->reader || !buffer) return 0;
  // Read caps bytes at what remains of totalBytes and pads with silence past the stream's end, so
  // it delivers fewer than bytes only near the total.
  return f->reader->Read(static_cast<uint8_t*>(buffer), bytes);
}

void DSSFileReset(DSSFile* f) {
  if (f && f->reader) f->reader->Reset();
}

void DSSFileClose(DSSFile* f) {
  if (!f) return;
  if (f->reader) {
    f->reader->StopGraph();
    delete f->reader;
  }
  std::memset(f, 0, sizeof *f);
  utilfree(f);
}
