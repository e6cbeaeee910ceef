// VexaMix: an existing Vexa file rewritten with its sound tracks copied,
// replaced, removed or added, its pictures copied as they are. New sound is
// pulled through the host's readers (after any leading silence) and coded by
// the compressor's packet writer; the result is written under the temporary
// name and put in place of the output at the end.
#include "encoder/mix/mix.h"

#include <cstdio>
#include <cstring>

#include "common/export_guard.h"
#include "common/memory.h"
#include "encoder/make/file_writer.h"
#include "encoder/mix/mix_input.h"
#include "encoder/sound/sound_encoder.h"
#include "platform/file.h"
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
const char kVexaMixTextDamagedFrame[] =
    "Frame %u of the input file is damaged (not yet written or downloaded?).";

namespace {

constexpr int32_t kInputBuffer = 0x40000;
constexpr int32_t kOutputBuffer = 0x40000;

// What happens to an output track slot.
enum SlotKind : uint32_t { kCopied, kReplaced, kRemoved, kAdded };

// The progress callback's kinds.
constexpr int32_t kProgressKind = 1, kErrorKind = 2;

void Report(VexaProgressCallback cb, VexaMixProgress* p, const char* text) {
  if (cb) cb(kErrorKind, &p->position, text);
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

// One mix: the input, the output under its temporary name, the working
// memory and what the steps below hand each other.
struct Mix {
  VexaMixInput in{};
  QELFile* out = nullptr;
  void* block = nullptr;
  uint8_t* frame = nullptr;
  VexaMakeTrack* tracks = nullptr;
  VexaMakeTrack* rows = nullptr;  // the output's table rows
  uint32_t* kinds = nullptr;      // SlotKind per output slot
  uint32_t* outIndex = nullptr;
  uint32_t slots = 0;
  uint32_t written = 0;  // tracks in the output's tables
  VexaFileHeader h{};    // the input's header with the new rate
  VexaProgressCallback progress = nullptr;
  VexaMixProgress record{0, 0};
  char tempName[kVexaMakeNameBytes]{};
  bool aborted = false, failed = false;
  bool ours = false;     // at the close: the temporary was still the file written
  bool inPlace = false;  // the output, a device or pipe, was written into
  const char* output = "";
  uint32_t largest = 0;  // the largest output frame

  ~Mix() {
    for (uint32_t s = 0; tracks && s < slots; ++s) VexaAudioEncoderClose(tracks[s].encoder);
    // A mix that stopped before its end (out of memory) leaves no temporary.
    if (out) {
      const bool made = VexaMakeTemporaryIsOurs(out, output, tempName);
      QELFileClose(out);
      if (made) VexaMakeFiles().erase(tempName);
      VexaMakeForgetTemporary(output, tempName);
    }
    if (in.file) QELFileClose(in.file);
    utilfree(block);
  }

  void Report(const char* text) { ::Report(progress, &record, text); }
  bool Coded(uint32_t s) const { return kinds[s] == kReplaced || kinds[s] == kAdded; }

  // Opens the input and reads its header; the output takes its rate when
  // one is given.
  bool OpenInput(const char* name, uint32_t offset, uint32_t rateNumerator,
                 uint32_t rateDenominator) {
    in.offset = offset;
    in.file = QELFileOpen(-kInputBuffer, name, QELFileModeRead);
    if (!in.file) {
      Report(kVexaMixTextOpen);
      return false;
    }
    if (const char* bad = VexaMixReadHeader(&in)) {
      Report(bad);
      return false;
    }
    h = in.header;
    if (rateNumerator && rateDenominator)
      h.rateNumerator = rateNumerator, h.rateDenominator = rateDenominator;
    return true;
  }

  // Working memory: the frame buffer, the track slots (the input's, then at
  // most 256 added ones), the output's table rows, the input's tables and
  // both indexes in one block; then the input's tables are read into it.
  bool AllocateAndReadTables() {
    const uint32_t room = h.tracks + kVexaMaxTracks;
    const uint32_t indexBytes = (h.indexLength + 1) * 4;
    VexaGroupAllocAdd(&frame, in.frameBufferBytes);
    VexaGroupAllocAdd(&tracks, room * static_cast<uint32_t>(sizeof(VexaMakeTrack)));
    VexaGroupAllocAdd(&rows, kVexaMaxTracks * static_cast<uint32_t>(sizeof(VexaMakeTrack)));
    VexaGroupAllocAdd(&kinds, room * 4);
    VexaGroupAllocAdd(&in.largestDecoded, (h.tracks + 1) * 4);
    VexaGroupAllocAdd(&in.trackFlags, (h.tracks + 1) * 4);
    VexaGroupAllocAdd(&in.trackIds, (h.tracks + 1) * 4);
    VexaGroupAllocAdd(&in.index, indexBytes);
    VexaGroupAllocAdd(&outIndex, indexBytes);
    block = VexaGroupAllocCommit(0);
    if (!block) {
      Report(kVexaMakeTextOutOfMemory);
      return false;
    }
    std::memset(tracks, 0, room * sizeof(VexaMakeTrack));
    std::memset(outIndex, 0, indexBytes);
    if (const char* bad = VexaMixReadTables(&in)) {
      Report(bad);
      return false;
    }
    return true;
  }

  // The input tracks keep their slots: copied, replaced or removed; every
  // descriptor still unused with a reader then adds a track. Each descriptor
  // used is marked with rate 0.
  bool PlanTracks(uint32_t descriptorCount, VexaTrackDescriptor* descriptors, int32_t delay) {
    uint32_t outTracks = 0;
    for (uint32_t i = 0; i < h.tracks; ++i) {
      VexaMakeTrack& t = tracks[i];
      VexaTrackDescriptor* d = nullptr;
      for (uint32_t k = 0; k < descriptorCount && !d; ++k)
        if (descriptors[k].id == in.trackIds[i]) d = &descriptors[k];
      slots = i + 1;
      if (!d) {
        kinds[i] = kCopied;
        t.id = in.trackIds[i];
        t.flags = in.trackFlags[i];
        t.largestDecoded = in.largestDecoded[i];
        ++outTracks;
      } else if (d->reader) {
        kinds[i] = kReplaced;
        if (!OpenNewTrack(d, &t, h.frameCount, h.rateNumerator, h.rateDenominator, delay)) {
          Report(kVexaMakeTextOutOfMemory);
          return false;
        }
        ++outTracks;
      } else {
        kinds[i] = kRemoved;
      }
      if (d) d->rate = 0;
    }
    for (uint32_t k = 0; k < descriptorCount; ++k) {
      VexaTrackDescriptor* d = &descriptors[k];
      if (d->rate == 0) continue;
      if (d->reader) {
        if (outTracks + 1 > kVexaMaxTracks) {
          Report(kVexaMixTextTooManyTracks);
          return false;
        }
        const uint32_t s = slots++;
        kinds[s] = kAdded;
        if (!OpenNewTrack(d, &tracks[s], h.frameCount, h.rateNumerator, h.rateDenominator, delay)) {
          Report(kVexaMakeTextOutOfMemory);
          return false;
        }
        ++outTracks;
      }
      d->rate = 0;
    }
    // The output's tables list only the tracks it has, in slot order.
    written = outTracks;
    return true;
  }

  bool CreateOutput(const char* outputName) {
    output = outputName;
    out = VexaMakeCreateTemporary(
        outputName, tempName,
        [](const char* name, const char* output) {
          return vexa::qelfile::QELFileCreateTemporary(name, kOutputBuffer, false, output);
        },
        progress, &record.position);
    if (!out) {
      Report(kVexaMixTextTempFile);
      return false;
    }
    return true;
  }

  // The output's fixed area with the table rows gathered in slot order
  // (removed slots left out).
  void PutFixedAreaOf(const VexaFileHeader& header) {
    uint32_t r = 0;
    for (uint32_t s = 0; s < slots; ++s)
      if (kinds[s] != kRemoved) rows[r++] = tracks[s];
    PutFixedArea(out, header, rows, written, outIndex);
  }

  // The output's header: the input's with the new rate and track count.
  VexaFileHeader OutputHeader(uint32_t size, uint32_t largestFrame) const {
    VexaFileHeader header = h;
    header.magic = in.header.magic;
    header.size = size;
    header.largestFrame = largestFrame;
    header.tracks = written;
    return header;
  }

  // False (with the report) when frame f, at output position p0, with the
  // new packets' most would end where 32-bit index words cannot point.
  bool FrameFits(uint32_t f, uint64_t p0, uint32_t bytes) {
    uint64_t bound = p0 + bytes;
    for (uint32_t s = 0; s < slots; ++s)
      if (Coded(s))
        bound += VexaMakeAudioPacketBound(&tracks[s], f, h.rateNumerator, h.rateDenominator);
    if (bound < VexaMakeFiles().sizeLimit) return true;
    char text[160];
    std::snprintf(text, sizeof text, kVexaMakeTextSizeLimit, f + 1);  // frames counted from 1
    Report(text);
    return false;
  }

  // Frame f's sound packets in slot order: the input's copied or dropped, the
  // new ones coded. Returns the bytes of the input frame they took, or
  // false when a packet's length runs past the frame.
  bool PutPackets(uint32_t f, uint32_t bytes, uint32_t* taken) {
    uint32_t at = 0;
    for (uint32_t s = 0; s < slots; ++s) {
      if (s < h.tracks) {
        if (bytes - at < 4) return false;
        uint32_t length;
        std::memcpy(&length, frame + at, 4);
        if (length > bytes - at - 4) return false;
        if (kinds[s] == kCopied) QELFilePut(out, frame + at, length + 4);
        at += length + 4;
      }
      if (Coded(s))
        VexaMakeWriteAudio(&tracks[s], out, f, h.rateNumerator, h.rateDenominator, &record);
    }
    *taken = at;
    return true;
  }

  // Copies frame f with its packets mixed; false when the mix stops here
  // (failed, or cancelled after this frame).
  bool CopyFrame(uint32_t f) {
    const uint64_t p0 = QELFileGetPos(out);
    record.frame = f;
    record.position = static_cast<uint32_t>(p0);
    if (progress && progress(kProgressKind, &record, "") != 0) aborted = true;
    uint32_t bytes = 0;
    if (!VexaMixReadFrame(&in, f, frame, &bytes)) {
      Report(kVexaTextBadFrameSizes);
      failed = true;
      return false;
    }
    outIndex[f] = static_cast<uint32_t>(p0) | (in.index[f] & kVexaFrameKeyMark);
    // A frame of 0 bytes (the picture before it again, no sound) stays one:
    // a new track's sound for it goes with the next frame, whose packet
    // catches up.
    if (bytes == 0) {
      outIndex[f + 1] = static_cast<uint32_t>(p0) | (in.index[f + 1] & kVexaFrameKeyMark);
      return !aborted;
    }
    if (!FrameFits(f, p0, bytes)) {
      failed = true;
      return false;
    }
    uint32_t at = 0;
    if (!PutPackets(f, bytes, &at)) {
      Report(kVexaMixTextBadPacket);
      failed = true;
      return false;
    }
    // A frame whose own size words cannot be (zeros where a download has
    // not yet arrived) is damage: the file is refused, not copied.
    if (VexaFrameDamaged(frame, bytes, in.header.tracks, VexaMagicFlags(in.header.magic),
                         in.header.flags)) {
      char text[160];
      std::snprintf(text, sizeof text, kVexaMixTextDamagedFrame, f + 1);  // frames counted from 1
      Report(text);
      failed = true;
      return false;
    }
    QELFilePut(out, frame + at, bytes - at);  // the pictures
    const uint64_t end = QELFileGetPos(out);
    outIndex[f + 1] = static_cast<uint32_t>(end) | (in.index[f + 1] & kVexaFrameKeyMark);
    if (end - p0 > largest) largest = static_cast<uint32_t>(end - p0);
    return !aborted;
  }

  // Writes the final fixed area over the placeholder and closes the output;
  // the output's size.
  uint32_t Finish() {
    const uint64_t size = QELFileSize(out);
    const VexaFileHeader final = OutputHeader(static_cast<uint32_t>(size - 8), largest);
    QELFileSetPos(out, 0);
    PutFixedAreaOf(final);
    QELFileFlush(out, failed || aborted ? 0 : 1);  // on the disk before the rename
    if (out->writeError && !failed) {
      Report(kVexaMakeTextWriteFailed);
      failed = true;
    }
    ours = VexaMakeTemporaryIsOurs(out, output, tempName);
    inPlace = VexaMakeWritesInPlace(output, tempName);
    QELFileClose(out), out = nullptr;
    return final.size + 8;
  }

  // Puts the finished temporary file in place of the output (a failed or
  // cancelled mix leaves no file behind and the output name keeps what it
  // had); the output's size, or 0.
  uint32_t PutInPlace(const char* outputName, uint32_t size) {
    const uint32_t put = PutInPlaceAndKeep(outputName, size);
    VexaMakeForgetTemporary(outputName, tempName);
    return put;
  }
  uint32_t PutInPlaceAndKeep(const char* outputName, uint32_t size) {
    // Only the file this mix made is removed or renamed: a temporary that
    // another took away or replaced stays theirs.
    if (failed || aborted) {
      if (ours) VexaMakeFiles().erase(tempName);
      return 0;
    }
    if (inPlace) return size;
    if (!ours) {
      Report(kVexaMakeTextRename);
      return 0;
    }
    // An output that could not be overwritten keeps its bytes and the new
    // file is made under the temporary's name: its size.
    if (!VexaMakeReplaceOutput(outputName, tempName, progress, &record.position) &&
        !plat::FileExists(outputName))
      return 0;
    return size;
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

static uint32_t MixUnguarded(const char* inputName, const char* outputName, uint32_t inputOffset,
                             uint32_t rateNumerator, uint32_t rateDenominator, int32_t delay,
                             uint32_t descriptorCount, VexaTrackDescriptor* descriptors,
                             VexaProgressCallback progress);

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMix(const char* inputName, const char* outputName,
                                           uint32_t inputOffset, uint32_t rateNumerator,
                                           uint32_t rateDenominator, int32_t delay,
                                           uint32_t descriptorCount,
                                           VexaTrackDescriptor* descriptors,
                                           VexaProgressCallback progress) {
  if (descriptorCount == 0 || !inputName || !outputName || !descriptors) return 0;
  return vexa::GuardExport(
      [&] {
        VexaMixProgress record{};
        Report(progress, &record, kVexaMakeTextOutOfMemory);
        return 0u;
      },
      [&] {
        return MixUnguarded(inputName, outputName, inputOffset, rateNumerator, rateDenominator,
                            delay, descriptorCount, descriptors, progress);
      });
}

static uint32_t MixUnguarded(const char* inputName, const char* outputName, uint32_t inputOffset,
                             uint32_t rateNumerator, uint32_t rateDenominator, int32_t delay,
                             uint32_t descriptorCount, VexaTrackDescriptor* descriptors,
                             VexaProgressCallback progress) {
  VexaMakeWorkers();
  Mix m;
  m.progress = progress;
  if (!m.OpenInput(inputName, inputOffset, rateNumerator, rateDenominator) ||
      !m.AllocateAndReadTables() || !m.PlanTracks(descriptorCount, descriptors, delay) ||
      !m.CreateOutput(outputName))
    return 0;
  // A placeholder fixed area, sized for the output's tracks.
  m.PutFixedAreaOf(m.OutputHeader(m.h.size, 0));
  for (uint32_t f = 0; f < m.h.frameCount && m.CopyFrame(f); ++f) {
  }
  QELFileClose(m.in.file), m.in.file = nullptr;
  const uint32_t size = m.Finish();
  return m.PutInPlace(outputName, size);
}
