// VexaMix: an existing Vexa file rewritten with its sound tracks copied,
// replaced, removed or added, its pictures copied as they are. New sound is
// pulled through the host's readers (after any leading silence) and coded by
// the compressor's packet writer; the result is written under the temporary
// name and put in place of the output at the end.
#include "encoder/mix/mix.h"

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "encoder/make/file_writer.h"
#include "encoder/mix/mix_input.h"
#include "encoder/sound/sound_encoder.h"
#include "utility/qel_file/qel_file.h"

const char kVexaMixTextOpen[] = "Couldn't open input Vexa file.";
const char kVexaMixTextTempFile[] =
    "Couldn't create temporary file.\n\nSome possible reasons for this error include:\n"
    "  1) mixing to a read-only drive (like a CD-ROM),\n"
    "  2) mixing to a drive that is full (out of disk space), or\n"
    "  3) mixing multiple files to the same Vexa output filename.";
const char kVexaMixTextTooManyTracks[] =
    "The mixed Vexa file would have more than 256 sound tracks.";
const char kVexaMixTextBadPacket[] = "This file has bad sound packet data.";

namespace {

constexpr int32_t kInputBuffer = 0x40000;
constexpr int32_t kOutputBuffer = 0x40000;

// What happens to an output track slot.
enum SlotKind : uint32_t { kCopied, kReplaced, kRemoved, kAdded };

void Report(VexaProgressCallback cb, VexaMixProgress* p, const char* text) {
  if (cb) cb(2, &p->position, text);
}

uint32_t SilenceBytes(int32_t delay, uint32_t bytesPerSecond, uint32_t numerator,
                      uint32_t denominator) {
  uint64_t bytes = 0;
  if (delay > 0)
    bytes = static_cast<uint64_t>(delay - 1) * bytesPerSecond * denominator / numerator;
  else if (delay < 0)
    bytes = static_cast<uint64_t>(-static_cast<int64_t>(delay)) * bytesPerSecond / 1000;
  bytes &= ~uint64_t{3};
  return bytes > 0xFFFFFFFCu ? 0xFFFFFFFCu : static_cast<uint32_t>(bytes);
}

// Makes a replaced or added track's record from its descriptor, with the
// reader interposed so the leading silence comes first.
bool OpenNewTrack(VexaTrackDescriptor* d, VexaMakeTrack* t, uint32_t frames, uint32_t numerator,
                  uint32_t denominator, int32_t delay) {
  if (!VexaMakeOpenTrack(d, t, frames, numerator, denominator)) return false;
  t->outerReader = t->reader;
  t->outerUserData = t->userData;
  t->reader = VexaMixReadAudio;
  t->userData = t;
  t->silence = SilenceBytes(delay, t->bytesPerSecond, numerator, denominator);
  return true;
}

// The output's fixed area: header, the three track tables and the index.
void PutFixedArea(QELFile* out, const VexaFileHeader& h, const VexaMakeTrack* tracks,
                  uint32_t count, const uint32_t* index) {
  VexaMakePutHeader(out, h);
  VexaMakePutTrackTables(out, tracks, count);
  VexaMakePutWords(out, index, h.indexLength + 1);
}

struct Mix {
  VexaMixInput in{};
  QELFile* out = nullptr;
  void* block = nullptr;
  uint8_t* frame = nullptr;
  VexaMakeTrack* tracks = nullptr;
  uint32_t* kinds = nullptr;  // SlotKind per output slot
  uint32_t* outIndex = nullptr;
  uint32_t slots = 0;

  ~Mix() {
    for (uint32_t s = 0; tracks && s < slots; ++s) VexaAudioEncoderClose(tracks[s].encoder);
    if (out) QELFileClose(out);
    if (in.file) QELFileClose(in.file);
    utilfree(block);
  }
};

}  // namespace

VEXA_EXTERN_C int32_t VEXA_WINAPI VexaMixReadAudio(void* context, void* track, void* buffer,
                                                   uint32_t bytes) {
  auto* t = static_cast<VexaMakeTrack*>(track);
  const uint32_t zeros = t->silence < bytes ? t->silence : bytes;
  std::memset(buffer, 0, zeros);
  t->silence -= zeros;
  uint32_t given = zeros;
  if (given < bytes && t->outerReader) {
    const int32_t answer = t->outerReader(context, t->outerUserData,
                                          static_cast<uint8_t*>(buffer) + given, bytes - given);
    // As the packet writer does with any reader: no more than asked, a
    // failure counts for nothing.
    if (answer > 0) given += static_cast<uint32_t>(answer) > bytes - given ? bytes - given : answer;
  }
  return static_cast<int32_t>(given);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMix(const char* inputName, const char* outputName,
                                           uint32_t inputOffset, uint32_t rateNumerator,
                                           uint32_t rateDenominator, int32_t delay,
                                           uint32_t descriptorCount,
                                           VexaTrackDescriptor* descriptors,
                                           VexaProgressCallback progress) {
  VexaMixProgress record{0, 0};
  if (descriptorCount == 0 || !inputName || !outputName || !descriptors) return 0;
  VexaMakeWorkers();

  Mix m;
  m.in.offset = inputOffset;
  m.in.file = QELFileOpen(-kInputBuffer, inputName, QELFileModeRead);
  if (!m.in.file) {
    Report(progress, &record, kVexaMixTextOpen);
    return 0;
  }
  if (const char* bad = VexaMixReadHeader(&m.in)) {
    Report(progress, &record, bad);
    return 0;
  }
  VexaFileHeader h = m.in.header;
  if (rateNumerator && rateDenominator)
    h.rateNumerator = rateNumerator, h.rateDenominator = rateDenominator;

  // Working memory: the frame buffer, the track slots (the input's, then at
  // most 256 added ones), the output's table rows, the input's tables and
  // both indexes in one block.
  const uint32_t room = h.tracks + kVexaMaxTracks;
  VexaMakeTrack* rows = nullptr;
  const uint32_t indexBytes = (h.indexLength + 1) * 4;
  VexaGroupAllocAdd(&m.frame, h.largestFrame);
  VexaGroupAllocAdd(&m.tracks, room * static_cast<uint32_t>(sizeof(VexaMakeTrack)));
  VexaGroupAllocAdd(&rows, kVexaMaxTracks * static_cast<uint32_t>(sizeof(VexaMakeTrack)));
  VexaGroupAllocAdd(&m.kinds, room * 4);
  VexaGroupAllocAdd(&m.in.largestDecoded, (h.tracks + 1) * 4);
  VexaGroupAllocAdd(&m.in.trackFlags, (h.tracks + 1) * 4);
  VexaGroupAllocAdd(&m.in.trackIds, (h.tracks + 1) * 4);
  VexaGroupAllocAdd(&m.in.index, indexBytes);
  VexaGroupAllocAdd(&m.outIndex, indexBytes);
  m.block = VexaGroupAllocCommit(0);
  if (!m.block) {
    Report(progress, &record, kVexaMakeTextOutOfMemory);
    return 0;
  }
  std::memset(m.tracks, 0, room * sizeof(VexaMakeTrack));
  std::memset(m.outIndex, 0, indexBytes);
  if (const char* bad = VexaMixReadTables(&m.in)) {
    Report(progress, &record, bad);
    return 0;
  }

  // The input tracks keep their slots: copied, replaced or removed.
  uint32_t outTracks = 0;
  for (uint32_t i = 0; i < h.tracks; ++i) {
    VexaMakeTrack& t = m.tracks[i];
    VexaTrackDescriptor* d = nullptr;
    for (uint32_t k = 0; k < descriptorCount && !d; ++k)
      if (descriptors[k].id == m.in.trackIds[i]) d = &descriptors[k];
    m.slots = i + 1;
    if (!d) {
      m.kinds[i] = kCopied;
      t.id = m.in.trackIds[i];
      t.flags = m.in.trackFlags[i];
      t.largestDecoded = m.in.largestDecoded[i];
      ++outTracks;
    } else if (d->reader) {
      m.kinds[i] = kReplaced;
      if (!OpenNewTrack(d, &t, h.frameCount, h.rateNumerator, h.rateDenominator, delay)) {
        Report(progress, &record, kVexaMakeTextOutOfMemory);
        return 0;
      }
      ++outTracks;
    } else {
      m.kinds[i] = kRemoved;
    }
    if (d) d->rate = 0;
  }
  // Every descriptor still unused with a reader adds a track.
  for (uint32_t k = 0; k < descriptorCount; ++k) {
    VexaTrackDescriptor* d = &descriptors[k];
    if (d->rate == 0) continue;
    if (d->reader) {
      if (outTracks + 1 > kVexaMaxTracks) {
        Report(progress, &record, kVexaMixTextTooManyTracks);
        return 0;
      }
      const uint32_t s = m.slots++;
      m.kinds[s] = kAdded;
      if (!OpenNewTrack(d, &m.tracks[s], h.frameCount, h.rateNumerator, h.rateDenominator, delay)) {
        Report(progress, &record, kVexaMakeTextOutOfMemory);
        return 0;
      }
      ++outTracks;
    }
    d->rate = 0;
  }
  // The output's tables list only the tracks it has, in slot order.
  const uint32_t written = outTracks;

  char tempName[kVexaMakeNameBytes];
  if (!VexaMakeTempName(outputName, tempName) ||
      !(m.out = QELFileCreate(kOutputBuffer, tempName))) {
    Report(progress, &record, kVexaMixTextTempFile);
    return 0;
  }

  // The output's table rows, gathered in slot order (removed slots left out).
  auto gather = [&] {
    uint32_t r = 0;
    for (uint32_t s = 0; s < m.slots; ++s)
      if (m.kinds[s] != kRemoved) rows[r++] = m.tracks[s];
  };

  // A placeholder fixed area, sized for the output's tracks.
  VexaFileHeader placeholder = h;
  placeholder.magic = m.in.header.magic;
  placeholder.largestFrame = 0;
  placeholder.tracks = written;
  gather();
  PutFixedArea(m.out, placeholder, rows, written, m.outIndex);

  bool aborted = false, failed = false;
  uint32_t largest = 0;
  const uint64_t limit = VexaMakeFiles().sizeLimit;
  for (uint32_t f = 0; f < h.frameCount && !failed; ++f) {
    const uint64_t p0 = QELFileGetPos(m.out);
    record.frame = f;
    record.position = static_cast<uint32_t>(p0);
    if (progress && progress(1, &record, "") != 0) aborted = true;
    const uint32_t bytes = VexaMixReadFrame(&m.in, f, m.frame);
    if (!bytes) {
      Report(progress, &record, kVexaTextBadFrameSizes);
      failed = true;
      break;
    }
    // The frame's end must stay where 32-bit index words can point.
    uint64_t bound = p0 + bytes;
    for (uint32_t s = 0; s < m.slots; ++s)
      if (m.kinds[s] == kReplaced || m.kinds[s] == kAdded)
        bound += VexaMakeAudioPacketBound(&m.tracks[s], f, h.rateNumerator, h.rateDenominator);
    if (bound >= limit) {
      char text[160];
      std::snprintf(text, sizeof text, kVexaMakeTextSizeLimit, f + 1);  // frames counted from 1
      Report(progress, &record, text);
      failed = true;
      break;
    }
    m.outIndex[f] = static_cast<uint32_t>(p0) | (m.in.index[f] & kVexaFrameKeyMark);
    uint32_t at = 0;
    for (uint32_t s = 0; s < m.slots && !failed; ++s) {
      if (s < h.tracks) {
        if (bytes - at < 4) {
          failed = true;
          break;
        }
        uint32_t length;
        std::memcpy(&length, m.frame + at, 4);
        if (length > bytes - at - 4) {
          failed = true;
          break;
        }
        if (m.kinds[s] == kCopied) QELFilePut(m.out, m.frame + at, length + 4);
        at += length + 4;
      }
      if (m.kinds[s] == kReplaced || m.kinds[s] == kAdded)
        VexaMakeWriteAudio(&m.tracks[s], m.out, f, h.rateNumerator, h.rateDenominator, &record);
    }
    if (failed) {
      Report(progress, &record, kVexaMixTextBadPacket);
      break;
    }
    QELFilePut(m.out, m.frame + at, bytes - at);
    const uint64_t end = QELFileGetPos(m.out);
    m.outIndex[f + 1] = static_cast<uint32_t>(end) | (m.in.index[f + 1] & kVexaFrameKeyMark);
    if (end - p0 > largest) largest = static_cast<uint32_t>(end - p0);
    if (aborted) break;
  }
  QELFileClose(m.in.file), m.in.file = nullptr;

  // The final fixed area.
  const uint64_t size = QELFileSize(m.out);
  VexaFileHeader final = h;
  final.magic = m.in.header.magic;
  final.size = static_cast<uint32_t>(size - 8);
  final.largestFrame = largest;
  final.tracks = written;
  gather();
  QELFileSetPos(m.out, 0);
  PutFixedArea(m.out, final, rows, written, m.outIndex);
  QELFileFlush(m.out, 0);
  if (m.out->writeError && !failed) {
    Report(progress, &record, kVexaMakeTextWriteFailed);
    failed = true;
  }
  QELFileClose(m.out), m.out = nullptr;

  // A failed or cancelled mix leaves no file behind; the output name keeps
  // what it had.
  if (failed || aborted) {
    VexaMakeFiles().erase(tempName);
    return 0;
  }
  const VexaMakeFileLayer& files = VexaMakeFiles();
  const uint32_t erased = files.erase(outputName);
  if (erased == 0 || erased == 1) {
    if (files.rename(outputName, tempName) != 0) {
      Report(progress, &record, kVexaMakeTextRename);
      return 0;
    }
  } else {
    char text[2 * kVexaMakeNameBytes + 128];
    std::snprintf(text, sizeof text, kVexaMakeTextOverwrite, outputName, tempName);
    Report(progress, &record, text);
  }
  return final.size + 8;
}
