// The look-ahead rate control: the budget of the queued window shared among
// its pictures by complexity, the oldest picture (or, at the end, all of them)
// compressed and written with its sound, the queue rotated, the carry kept,
// and a checkpoint when enough has been written.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/timer.h"
#include "encoder/make/internal.h"

const char kVexaMakeTextWriteFailed[] =
    "Vexa couldn't write to the output file (the disk may be full).";
const char kVexaMakeTextSizeLimit[] =
    "The Vexa file has reached its 4 GB limit, so the movie ends before frame %u.";

void VexaMakeReportError(const VexaCompressor* c, void* record, const char* text) {
  if (c->progress) c->progress(2, record, text);
}

namespace {

// Bytes the sound of the rest of the window will need, in coded bytes.
uint64_t SoundReserve(const VexaCompressor* c, uint32_t framesLeft) {
  uint64_t reserve = 0;
  for (uint32_t t = 0; t < c->trackCount; ++t) {
    const VexaMakeTrack& k = c->tracks[t];
    const uint64_t window = static_cast<uint64_t>(framesLeft) * k.bytesPerSecond *
                            c->rateDenominator / c->rateNumerator;
    reserve += std::min(k.remaining, window) * k.codedTotal / k.inputTotal;
  }
  return reserve;
}

// Writes a plane with its size word (rounded up to a word) in front.
void PutSizedPlane(QELFile* out, const uint8_t* data, uint32_t bytes) {
  const uint32_t rounded = (bytes + 3) & ~3u;
  QELFilePut32(out, rounded + 4);
  QELFilePut(out, data, rounded);
}

// Writes frame j's sound packets and planes; false when the output failed.
// Runs under the writers' lock.
bool WriteFrame(VexaCompressor* c, const uint32_t sizes[4], uint64_t* p1, uint64_t* p2) {
  QELFile* out = c->output;
  for (uint32_t t = 0; t < c->trackCount; ++t)
    VexaMakeWriteAudio(&c->tracks[t], out, c->framesWritten, c->rateNumerator, c->rateDenominator,
                       c);
  *p1 = QELFileGetPos(out);
  uint8_t* const* coded = c->coder.output;
  if (c->alpha) PutSizedPlane(out, coded[kVexaPlaneAlpha], sizes[kVexaPlaneAlpha]);
  PutSizedPlane(out, coded[kVexaPlaneY], sizes[kVexaPlaneY]);
  if (!c->gray) {
    QELFilePut(out, coded[kVexaPlaneCr], sizes[kVexaPlaneCr]);
    QELFilePut(out, coded[kVexaPlaneCb], sizes[kVexaPlaneCb]);
  }
  *p2 = QELFileGetPos(out);
  return !out->writeError;
}

// True when frame j's packets and planes could pass the file's size limit.
bool PassesLimit(const VexaCompressor* c, uint64_t p0, const uint32_t sizes[4]) {
  uint64_t end = p0 + 8 + sizes[0] + sizes[1] + sizes[2] + sizes[3] + 8;
  for (uint32_t t = 0; t < c->trackCount; ++t)
    end += VexaMakeAudioPacketBound(&c->tracks[t], c->framesWritten, c->rateNumerator,
                                    c->rateDenominator);
  return end > VexaMakeFiles().sizeLimit;
}

void Rotate(VexaCompressor* c, uint32_t n) {
  const uint32_t q = c->queued;
  std::swap(c->slots[n - 1].planes, c->previous);
  VexaQueueSlot done[kVexaMakeMaxLookAhead];
  std::memcpy(done, c->slots, n * sizeof(VexaQueueSlot));
  std::memmove(c->slots, c->slots + n, (q - n) * sizeof(VexaQueueSlot));
  std::memcpy(c->slots + (q - n), done, n * sizeof(VexaQueueSlot));
  c->queued = q - n;
}

// A frame's share of the window's budget: a of the window's bytes shared by
// complexity (or evenly when the window's complexity s is 0), at least a
// tenth of the host's target and the models' floor, at most the ceiling.
struct BudgetShare {
  int64_t a;
  uint64_t s;
  uint32_t complexity, queued;
  uint32_t target, ceiling;
  uint32_t floor;  // the models' words for the frame's blocks
};

uint32_t ShareBudget(const BudgetShare& share) {
  uint64_t b = 0;
  if (share.a > 0)
    b = share.s ? static_cast<uint64_t>(share.a) * share.complexity / share.s
                : static_cast<uint64_t>(share.a) / share.queued;
  b = std::max<uint64_t>(b, share.target / 10);
  b = std::max<uint64_t>(b, (2ull * share.floor) >> 11);
  b = std::min<uint64_t>(b, share.ceiling);
  return static_cast<uint32_t>(b);
}

// The frame's budget once the newest picture, weighed in the frame's pass,
// has its complexity.
struct WeighedShare {
  BudgetShare share;
  const VexaPictureWeighing* weighing;
};

uint32_t ShareAfterWeighing(void* context) {
  WeighedShare& w = *static_cast<WeighedShare*>(context);
  VexaMakeFinishWeighing(w.weighing);
  w.share.s += w.weighing->slot->complexity;
  return ShareBudget(w.share);
}

// The frame's place in the index (with its key mark) and the host's progress
// report; the file position where the frame begins.
uint64_t StartFrame(VexaCompressor* c, const VexaQueueSlot& slot) {
  VexaMakeWritersLock(c);
  const uint64_t p0 = QELFileGetPos(c->output);
  c->frameIndex[c->framesWritten] = static_cast<uint32_t>(p0) | (slot.key ? kVexaFrameKeyMark : 0);
  VexaMakeWritersUnlock(c);
  if (c->progress) {
    c->progressFrame = c->framesWritten;
    if (c->progress(1, c, "Compressing")) c->cancel = 1;
  }
  return p0;
}

// The rate models' estimates, and the bits a frame spends whatever its
// choices: each coded plane's first model word by its blocks and areas.
uint32_t FixedBits(VexaCompressor* c) {
  const uint32_t yp = c->paddedWidth * c->paddedHeight, cp = c->chromaWidth * c->chromaHeight;
  const uint32_t yb = yp / 256 + yp / 64, cb = cp / 256 + cp / 64;
  for (VexaRateModel& m : c->coder.models) VexaRateModelEstimate(&m);
  const VexaRateModel* models = c->coder.models;
  uint32_t f = models[kVexaPlaneY].words[0] * yb;
  if (c->alpha) f += models[kVexaPlaneAlpha].words[0] * yb;
  if (!c->gray) f += (models[kVexaPlaneCr].words[0] + models[kVexaPlaneCb].words[0]) * cb;
  return f;
}

// The picture's coded planes through the frame coder at its share of the
// window's budget; with a weighing, the share is taken once the weighing,
// run beside the frame's pass, is done. False when the frame failed.
bool CompressSlot(VexaCompressor* c, const VexaQueueSlot& slot, const VexaPictureWeighing* weighing,
                  WeighedShare* weighed, uint32_t sizes[4], uint32_t errors[4]) {
  const VexaFrameSideWork side{weighing ? weighing->stages : nullptr, kVexaWeighingStages,
                               ShareAfterWeighing, weighed};
  const uint8_t* source[4] = {slot.planes[0], c->gray ? nullptr : slot.planes[1],
                              c->gray ? nullptr : slot.planes[2],
                              c->alpha ? slot.planes[3] : nullptr};
  c->coder.workers = VexaMakeWorkers();  // a change of the setting counts from the next pass
  const bool done = VexaCompressVideoFrame(&c->coder, source, slot.key,
                                           weighing ? 0 : ShareBudget(weighed->share), sizes,
                                           errors, weighing ? &side : nullptr);
  if (!done) return false;
  if (c->gray) sizes[kVexaPlaneCr] = sizes[kVexaPlaneCb] = 0;
  if (!c->alpha) sizes[kVexaPlaneAlpha] = 0;
  return true;
}

// A frame past the file's size limit: reported, and the movie ends with the
// frames written so far, a whole, shorter movie.
void EndAtSizeLimit(VexaCompressor* c, uint64_t p0) {
  char text[160];
  std::snprintf(text, sizeof text, kVexaMakeTextSizeLimit, c->framesWritten + 1);
  VexaMakeReportError(c, c, text);
  c->cancel = 1;
  c->frameIndex[c->framesWritten] = static_cast<uint32_t>(p0);  // the end of the last frame
}

// The frame into the file and the index; the bytes it used leave the window
// and the budget carries the difference from its target. False (reported)
// when it could not be written.
bool StoreFrame(VexaCompressor* c, const VexaQueueSlot& slot, uint64_t p0, const uint32_t sizes[4],
                const uint32_t errors[4], int64_t* window) {
  VexaMakeWritersLock(c);
  c->squaredErrors[c->framesWritten] = errors[0] + errors[1] + errors[2] + errors[3];
  uint64_t p1 = 0, p2 = 0;
  const bool written = WriteFrame(c, sizes, &p1, &p2);
  c->largestFrame = std::max(c->largestFrame, static_cast<uint32_t>(p2 - p0));
  const uint64_t used = c->framesWritten == 0 ? p2 - p1 : p2 - p0;
  c->fileSize = static_cast<uint32_t>(QELFileSize(c->output));
  if (written) {
    c->frameIndex[c->framesWritten + 1] = static_cast<uint32_t>(p2);
    ++c->framesWritten;
  }
  VexaMakeWritersUnlock(c);
  *window -= static_cast<int64_t>(used);
  const int64_t carry =
      static_cast<int64_t>(c->budgetCarry) + slot.target - static_cast<int64_t>(used);
  c->budgetCarry = static_cast<int32_t>(std::clamp<int64_t>(carry, INT32_MIN, INT32_MAX));
  if (!written) {
    c->failure = 1;
    VexaMakeReportError(c, c, kVexaMakeTextWriteFailed);
  }
  return written;
}

// A checkpoint when the file has grown or the time has passed since the last
// one.
void CheckpointWhenDue(VexaCompressor* c) {
  const uint32_t now = QELTimerRead();
  VexaMakeWritersLock(c);
  const uint64_t size = QELFileSize(c->output);
  VexaMakeWritersUnlock(c);
  if (size <= c->nextCheckpointSize && now <= c->nextCheckpointTime) return;
  c->nextCheckpointSize = size + kVexaMakeCheckpointBytes;
  c->nextCheckpointTime = now + kVexaMakeCheckpointMs;
  VexaMakeCheckpoint(c, false);
  VexaMakeWritersLock(c);
  const bool failed = c->output->writeError != 0;
  VexaMakeWritersUnlock(c);
  if (failed) {
    c->failure = 1;
    VexaMakeReportError(c, c, kVexaMakeTextWriteFailed);
  }
}

}  // namespace

void VexaMakeCompressGroup(VexaCompressor* c, bool last, const VexaPictureWeighing* weighing) {
  const uint32_t q = c->queued;
  if (q == 0) return;
  const uint32_t n = last ? q : 1;

  // The newest picture's complexity joins the sum when its weighing, in the
  // first frame's pass, is done.
  uint64_t s = 0, t = 0;
  for (uint32_t i = 0; i < q; ++i) {
    if (!weighing || &c->slots[i] != weighing->slot) s += c->slots[i].complexity;
    t += c->slots[i].target;
  }
  int64_t w = static_cast<int64_t>(c->budgetCarry) + static_cast<int64_t>(t);

  uint32_t compressed = 0;
  for (uint32_t j = 0; j < n; ++j) {
    VexaQueueSlot& slot = c->slots[j];
    const uint64_t p0 = StartFrame(c, slot);
    const int64_t a = w - static_cast<int64_t>(SoundReserve(c, q - j));
    const uint32_t f = FixedBits(c);
    WeighedShare weighed{{a, s, slot.complexity, q, slot.target, slot.ceiling, f}, weighing};
    uint32_t sizes[4] = {}, errors[4] = {};
    const bool done = CompressSlot(c, slot, weighing, &weighed, sizes, errors);
    s = weighed.share.s;
    weighing = nullptr;
    if (!done) {
      c->failure = 1;
      return;
    }
    if (PassesLimit(c, p0, sizes)) {
      EndAtSizeLimit(c, p0);
      break;
    }
    if (!StoreFrame(c, slot, p0, sizes, errors, &w)) break;
    ++compressed;
    s -= slot.complexity;
    if (c->cancel) break;
  }

  if (compressed) Rotate(c, compressed);
  const int64_t limit = std::min<int64_t>(static_cast<int64_t>(t), INT32_MAX);
  c->budgetCarry = static_cast<int32_t>(std::clamp<int64_t>(c->budgetCarry, -limit, limit));
  if (!c->failure) CheckpointWhenDue(c);
}
