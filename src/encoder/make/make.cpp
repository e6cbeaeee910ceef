// VexaMake and VexaMakePutVideo: the compressor's creation, with its one
// grouped allocation, and the queueing of each picture.
#include <cstdio>
#include <cstring>
#include <new>

#include "common/features.h"
#include "common/memory.h"
#include "encoder/make/internal.h"
#include "encoder/workers/worker_pool.h"

const char kVexaMakeTextTempFile[] =
    "Couldn't create temporary file.\n\nSome possible reasons for this error include:\n"
    "  1) compressing to a read-only drive (like a CD-ROM),\n"
    "  2) compressing to a drive that is full (out of disk space), or\n"
    "  3) compressing multiple files to the same Vexa output filename.";
const char kVexaMakeTextOutOfMemory[] = "Out of memory!";

namespace {

uint32_t Pad8(uint32_t v) {
  return (v + 7) & ~7u;
}

// The limits a reader of the file holds the header to, and what the sound
// sizing needs; null when the arguments can make a file, else the text.
const char* CheckArguments(const char* output, uint32_t width, uint32_t height, uint32_t frames,
                           uint32_t numerator, uint32_t denominator, uint32_t trackCount,
                           const VexaTrackDescriptor* tracks, char* text, size_t textBytes) {
  if (!output || !*output) return "Vexa needs an output file name.";
  if (std::strlen(output) + 4 >= kVexaMakeNameBytes)
    return "The Vexa output file name is too long (at most 251 characters).";
  if (width - 1u >= kVexaMaxPictureSide || height - 1u >= kVexaMaxPictureSide) {
    std::snprintf(text, textBytes,
                  "Vexa can't compress pictures of %u x %u pixels (each side must be 1 to 32767).",
                  width, height);
    return text;
  }
  if (frames - 1u >= kVexaMaxIndexLength) {
    std::snprintf(text, textBytes, "Vexa can't compress %u frames (a file holds 1 to 1000000).",
                  frames);
    return text;
  }
  if (numerator == 0 || denominator == 0) {
    std::snprintf(text, textBytes, "Vexa can't use the frame rate %u/%u.", numerator, denominator);
    return text;
  }
  if (trackCount > kVexaMaxTracks) {
    std::snprintf(text, textBytes, "Vexa can't write %u sound tracks (at most 256).", trackCount);
    return text;
  }
  if (trackCount && !tracks) return "Vexa was given sound tracks without their descriptions.";
  for (uint32_t t = 0; t < trackCount; ++t)
    if (tracks[t].rate - 1u >= 65535u) {
      std::snprintf(text, textBytes,
                    "Sound track %u has a sample rate of %u Hz (Vexa takes 1 to 65535 Hz).",
                    tracks[t].id, tracks[t].rate);
      return text;
    }
  return nullptr;
}

void FreeEncoders(VexaCompressor* c) {
  for (uint32_t t = 0; t < c->trackCount; ++t) {
    VexaAudioEncoderClose(c->tracks[t].encoder);
    c->tracks[t].encoder = nullptr;
  }
}

// Undoes a VexaMake that got as far as the allocation.
VexaCompressor* Fail(VexaCompressor* c, void* block, const char* text, void* record) {
  if (c->progress) c->progress(2, record, text);
  const bool ours = VexaMakeTemporaryIsOurs(c->output, c->outputName, c->tempName);
  QELFileClose(c->output);
  if (ours) VexaMakeFiles().erase(c->tempName);
  VexaMakeForgetTemporary(c->outputName, c->tempName);
  if (block) {
    FreeEncoders(static_cast<VexaCompressor*>(block));
    utilfree(block);
  }
  return nullptr;
}

// The geometry, rate and options of the record from VexaMake's arguments.
void SetUpRecord(VexaCompressor* r, int32_t pitch, uint32_t width, uint32_t height, uint32_t frames,
                 uint32_t keyInterval, uint32_t options, uint32_t rateNumerator,
                 uint32_t rateDenominator, uint32_t trackCount, int32_t lookAhead) {
  VexaCompressor& c = *r;
  int32_t num = static_cast<int32_t>(rateNumerator), den = static_cast<int32_t>(rateDenominator);
  GCDNums(&num, &den);
  c.rateNumerator = static_cast<uint32_t>(num);
  c.rateDenominator = static_cast<uint32_t>(den);
  c.width = width;
  c.height = height;
  c.pitch = pitch;
  c.paddedWidth = Pad8(width);
  c.paddedHeight = Pad8(height);
  c.chromaWidth = Pad8((width + 1) / 2);
  c.chromaHeight = Pad8((height + 1) / 2);
  c.totalFrames = frames;
  c.keyInterval = keyInterval;
  c.scale = options % 100;
  c.gray = (options / 100) % 10 != 0;
  c.alpha = options / 1000 != 0;
  c.headerFlags =
      (c.scale << 28) | (c.gray ? kVexaHeaderGray : 0) | (c.alpha ? kVexaHeaderAlpha : 0);
  c.trackCount = trackCount;
  c.lookAhead = lookAhead < 2 ? 2 : lookAhead > 64 ? 64 : static_cast<uint32_t>(lookAhead);
}

// Bytes of plane k (Y, Cr, Cb, alpha) at the padded sizes.
uint32_t PlaneBytes(const VexaCompressor& c, int k) {
  const bool chroma = k == kVexaPlaneCr || k == kVexaPlaneCb;
  return chroma ? c.chromaWidth * c.chromaHeight : c.paddedWidth * c.paddedHeight;
}

// One allocation for the record and every buffer, in the order of the plan;
// the record is copied into it. Null when out of memory.
VexaCompressor* AllocateRecord(VexaCompressor* r) {
  VexaCompressor& c = *r;
  const uint32_t frames = c.totalFrames;
  VexaGroupAllocAdd(&c.frameIndex, (frames + 1) * 4);
  VexaGroupAllocAdd(&c.squaredErrors, (frames + 1) * 4);
  for (uint32_t i = 0; i < c.lookAhead; ++i)
    for (int k = 0; k < 4; ++k) VexaGroupAllocAdd(&c.slots[i].planes[k], PlaneBytes(c, k));
  for (int k = 0; k < 4; ++k) VexaGroupAllocAdd(&c.previous[k], PlaneBytes(c, k));
  for (int k = 0; k < 4; ++k) {
    VexaGroupAllocAdd(&c.coder.reference[k][0], PlaneBytes(c, k));
    VexaGroupAllocAdd(&c.coder.reference[k][1], PlaneBytes(c, k));
  }
  // 11/10 of the plane, or what the plane encoder can write for a plane of
  // that size whatever its choices, when that is more (small planes and
  // generous budgets code larger than 11/10).
  for (int k = 0; k < 4; ++k) {
    const bool chroma = k == kVexaPlaneCr || k == kVexaPlaneCb;
    c.coder.outputBytes[k] = VexaMakeOutputBytes(chroma ? c.chromaWidth : c.paddedWidth,
                                                 chroma ? c.chromaHeight : c.paddedHeight);
    VexaGroupAllocAdd(&c.coder.output[k], c.coder.outputBytes[k]);
  }
  VexaGroupAllocAdd(&c.tracks, c.trackCount * static_cast<uint32_t>(sizeof(VexaMakeTrack)));
  VexaGroupAllocAdd(&c.pictureCounts, kVexaMakePictureParts * 257 * 4);
  void* block = VexaGroupAllocCommit(sizeof(VexaCompressor));
  if (!block) return nullptr;
  auto* h = static_cast<VexaCompressor*>(block);
  std::memcpy(h, &c, sizeof c);
  return h;
}

// The tables start empty; references and the previous picture start black,
// never old memory.
void ClearBuffers(VexaCompressor* h) {
  const uint32_t frames = h->totalFrames;
  std::memset(h->tracks, 0, h->trackCount * sizeof(VexaMakeTrack));
  std::memset(h->frameIndex, 0, (frames + 1) * 4);
  std::memset(h->squaredErrors, 0, (frames + 1) * 4);
  for (int k = 0; k < 4; ++k) {
    std::memset(h->previous[k], 0, PlaneBytes(*h, k));
    std::memset(h->coder.reference[k][0], 0, PlaneBytes(*h, k));
    std::memset(h->coder.reference[k][1], 0, PlaneBytes(*h, k));
  }
  h->queued = 0;
  h->keyCountdown = h->keyInterval;
}

// The frame coder of the record: its sizes, features, progress and rate
// models, and threads for the trial passes kept until close (without them
// every pass makes its own).
void SetUpCoder(VexaCompressor* h, VexaProgressCallback progress) {
  VexaFrameCoder& coder = h->coder;
  coder.width = h->paddedWidth;
  coder.height = h->paddedHeight;
  coder.chromaWidth = h->chromaWidth;
  coder.chromaHeight = h->chromaHeight;
  coder.gray = h->gray;
  coder.alpha = h->alpha;
  coder.features = VexaEnabledFeatures();
  coder.progress = progress;
  coder.progressRecord = h;
  coder.progressFrame = &h->progressFrame;
  coder.cancel = &h->cancel;
  VexaRateModelStart(coder.models);
  coder.pool = VexaWorkerPoolCreate();
}

}  // namespace

VEXA_EXTERN_C VexaCompressor* VEXA_WINAPI
VexaMake(const char* output, int32_t pitch, uint32_t width, uint32_t height, uint32_t frames,
         uint32_t keyInterval, uint32_t options, uint32_t rateNumerator, uint32_t rateDenominator,
         uint32_t trackCount, const VexaTrackDescriptor* descriptors, int32_t lookAhead,
         VexaProgressCallback progress) {
  VexaMakeWorkers();  // the first call asks for the processor count
  VexaCompressor c;   // the record before its allocation exists
  std::memset(&c, 0, sizeof c);
  c.progress = progress;
  char text[256];
  if (const char* refused =
          CheckArguments(output, width, height, frames, rateNumerator, rateDenominator, trackCount,
                         descriptors, text, sizeof text)) {
    if (progress) progress(2, &c, refused);
    return nullptr;
  }
  std::memcpy(c.outputName, output, std::strlen(output) + 1);
  try {
    c.output =
        VexaMakeCreateTemporary(c.outputName, c.tempName, VexaMakeFiles().create, progress, &c);
  } catch (const std::bad_alloc&) {  // no memory to follow the output's name: nothing made
    if (progress) progress(2, nullptr, kVexaMakeTextOutOfMemory);
    return nullptr;
  }
  if (!c.output) {
    if (progress) progress(2, &c, kVexaMakeTextTempFile);
    return nullptr;
  }
  VexaCompressor* h = nullptr;
  // Out of memory anywhere below (a track's encoder, the worker threads)
  // undoes the make: the temporary closed and gone, nothing left behind.
  try {
    SetUpRecord(&c, pitch, width, height, frames, keyInterval, options, rateNumerator,
                rateDenominator, trackCount, lookAhead);
    h = AllocateRecord(&c);
    if (!h) return Fail(&c, nullptr, kVexaMakeTextOutOfMemory, nullptr);
    ClearBuffers(h);

    for (uint32_t t = 0; t < trackCount; ++t)
      if (!VexaMakeOpenTrack(&descriptors[t], &h->tracks[t], frames, h->rateNumerator,
                             h->rateDenominator))
        return Fail(&c, h, kVexaMakeTextOutOfMemory, nullptr);

    VexaMakeWriteHeader(h);
    if (h->output->writeError) return Fail(&c, h, kVexaMakeTextWriteFailed, h);
    SetUpCoder(h, progress);
  } catch (...) {
    if (h) VexaWorkerPoolClose(h->coder.pool);
    return Fail(&c, h, kVexaMakeTextOutOfMemory, nullptr);
  }
  return h;
}

static void PutVideoUnguarded(VexaCompressor* c, uint32_t target, uint32_t ceiling,
                              uint32_t keyRequest, const void* pixels);

VEXA_EXTERN_C void VEXA_WINAPI VexaMakePutVideo(VexaCompressor* c, uint32_t target,
                                                uint32_t ceiling, uint32_t keyRequest,
                                                const void* pixels) {
  if (!c) return;
  try {
    PutVideoUnguarded(c, target, ceiling, keyRequest, pixels);
  } catch (...) {
    // The file cannot be whole now: the close discards it.
    if (!c->failure) VexaMakeReportError(c, c, kVexaMakeTextOutOfMemory);
    c->failure = 1;
  }
}

static void PutVideoUnguarded(VexaCompressor* c, uint32_t target, uint32_t ceiling,
                              uint32_t keyRequest, const void* pixels) {
  if (!pixels || c->cancel || c->failure) return;
  if (c->framesWritten + c->queued >= c->totalFrames) return;
  VexaQueueSlot& slot = c->slots[c->queued];
  slot.target = target;
  slot.ceiling = ceiling;
  bool key = keyRequest != 0;
  if (c->keyInterval) {
    --c->keyCountdown;
    if (c->keyCountdown <= 0) key = true;
  }
  if (key) c->keyCountdown = c->keyInterval;
  // The first frame has no picture before it: always a key frame. It keeps
  // the interval's schedule as it was.
  const bool first = c->framesWritten + c->queued == 0;
  slot.key = key || first;
  uint8_t* const* before = c->queued ? c->slots[c->queued - 1].planes : c->previous;
  const bool last = c->framesWritten + c->queued + 1 == c->totalFrames;
  const bool full = c->queued + 1 == c->lookAhead;
  if (full && !last && c->pictureCounts) {
    // The window is full: the oldest frame is compressed, and this picture
    // is split and weighed in that frame's pass, beside its trials.
    VexaPictureWeighing weighing;
    VexaMakeStartWeighing(c, &slot, before, static_cast<const uint8_t*>(pixels), &weighing);
    ++c->queued;
    c->coder.features = VexaEnabledFeatures();
    VexaMakeCompressGroup(c, false, &weighing);
    return;
  }
  VexaMakeQueuePicture(c, &slot, before, static_cast<const uint8_t*>(pixels));
  ++c->queued;
  if (full || last) {
    c->coder.features = VexaEnabledFeatures();
    VexaMakeCompressGroup(c, last);
  }
}
