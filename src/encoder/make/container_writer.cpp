// The fixed area of a Vexa file (header, track tables, frame index), the
// checkpoints that bring it up to date in place, and the temporary file put in
// place of the output at the end.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/timer.h"
#include "encoder/make/internal.h"
#include "platform/file_output.h"

using vexa::qelfile::kModeWrite;

void VexaMakePutWords(QELFile* out, const uint32_t* words, uint32_t count) {
  // The file is little-endian, like every build's memory.
  const uint64_t bytes = static_cast<uint64_t>(count) * 4;
  const auto* p = reinterpret_cast<const uint8_t*>(words);
  for (uint64_t done = 0; done < bytes;) {
    const uint32_t part =
        bytes - done > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(bytes - done);
    QELFilePut(out, p + done, part);
    done += part;
  }
}

void VexaMakePutHeader(QELFile* out, const VexaFileHeader& h) {
  const uint32_t words[11] = {h.magic,           h.size,  h.frameCount, h.largestFrame,
                              h.indexLength,     h.width, h.height,     h.rateNumerator,
                              h.rateDenominator, h.flags, h.tracks};
  VexaMakePutWords(out, words, 11);
}

void VexaMakePutTrackTables(QELFile* out, const VexaMakeTrack* tracks, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) QELFilePut32(out, tracks[i].largestDecoded);
  for (uint32_t i = 0; i < count; ++i) QELFilePut32(out, tracks[i].flags);
  for (uint32_t i = 0; i < count; ++i) QELFilePut32(out, tracks[i].id);
}

void VexaMakePatchWord(QELFile* out, uint64_t pos, uint32_t value) {
  // Still in the write buffer: change it there, no seek and no flush.
  if (out->mode == kModeWrite && out->buffer && pos >= out->systemPosition &&
      pos + 4 <= out->systemPosition + out->position) {
    std::memcpy(out->buffer + (pos - out->systemPosition), &value, 4);
    return;
  }
  const uint64_t here = QELFileGetPos(out);
  QELFileSetPos(out, pos);
  QELFilePut32(out, value);
  QELFileSetPos(out, here);
}

bool VexaMakeTempName(const char* name, char* temp) {
  const size_t n = std::strlen(name);
  if (n + 4 >= kVexaMakeNameBytes) return false;
  std::memcpy(temp, name, n);
  std::memcpy(temp + n, ".tmp", 5);
  return true;
}

const char kVexaMakeTextTemporaryTaken[] = "%s is not this run's: the new movie is written as %s";
const char kVexaMakeTextTemporaryBeside[] =
    "%s is a link: the new movie is written beside the file it leads to, as %s";

QELFile* VexaMakeCreateTemporary(const char* outputName, char* tempName,
                                 QELFile* (*create)(const char* name, const char* output),
                                 VexaProgressCallback progress, void* record) {
  // A device or pipe is written into: no temporary, nothing renamed over it.
  if (plat::FileIsDevice(outputName)) {
    std::memcpy(tempName, outputName, std::strlen(outputName) + 1);
    return vexa::qelfile::QELFileCreateWithSharing(outputName, kVexaMakeFileBuffer, true);
  }
  // Beside the file a link leads to, so that the replace is a rename on its
  // disk and in its folder.
  const std::string final = plat::FileFinalName(outputName);
  const bool link = final != outputName;
  if (final.size() >= kVexaMakeNameBytes || !VexaMakeTempName(final.c_str(), tempName))
    return nullptr;
  char first[kVexaMakeNameBytes];
  std::memcpy(first, tempName, std::strlen(tempName) + 1);
  const size_t n = final.size();
  for (uint32_t attempt = 0; attempt < kVexaMakeTemporaryNames; ++attempt) {
    if (attempt > 0) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, ".%u.tmp", attempt);
      const size_t k = std::strlen(suffix);
      if (n + k >= kVexaMakeNameBytes) return nullptr;
      std::memcpy(tempName, final.data(), n);
      std::memcpy(tempName + n, suffix, k + 1);
    }
    if (QELFile* made = create(tempName, outputName)) {
      // Removed should the process be interrupted from now on, before any
      // caller could learn its name.
      plat::RemoveOnInterrupt(tempName);
      if ((attempt > 0 || link) && progress) {
        char text[3 * kVexaMakeNameBytes + 64];
        if (attempt > 0)
          std::snprintf(text, sizeof text, kVexaMakeTextTemporaryTaken, first, tempName);
        else
          std::snprintf(text, sizeof text, kVexaMakeTextTemporaryBeside, outputName, tempName);
        progress(1, record, text);
      }
      return made;
    }
    // Not a name taken: the folder refuses new files.
    if (!plat::FileExists(tempName) && !plat::FileIsLink(tempName)) return nullptr;
  }
  return nullptr;
}

bool VexaMakeWritesInPlace(const char* outputName, const char* tempName) {
  return std::strcmp(outputName, tempName) == 0;
}

bool VexaMakeTemporaryIsOurs(QELFile* out, const char* outputName, const char* tempName) {
  return !VexaMakeWritesInPlace(outputName, tempName) && out && out->handle &&
         plat::FileIsAt(out->handle, tempName);
}

void VexaMakeForgetTemporary(const char* outputName, const char* tempName) {
  if (!VexaMakeWritesInPlace(outputName, tempName)) plat::KeepOnInterrupt(tempName);
}

bool VexaMakeReplaceOutput(const char* outputName, const char* tempName,
                           VexaProgressCallback progress, void* record) {
  // One step: the output keeps its bytes until the new file takes its place.
  if (VexaMakeFiles().replace(outputName, tempName) == 0) return true;
  if (!plat::FileExists(outputName) && !plat::FileIsLink(outputName)) {
    if (progress) progress(2, record, kVexaMakeTextRename);
    return false;
  }
  if (progress) {
    char text[2 * kVexaMakeNameBytes + 128];
    std::snprintf(text, sizeof text, kVexaMakeTextOverwrite, outputName, tempName);
    progress(2, record, text);
  }
  return false;
}

namespace {

VexaFileHeader FirstHeader(const VexaCompressor* c) {
  VexaFileHeader h{};
  h.magic = kVexaMagicI;
  h.indexLength = c->totalFrames;
  h.width = c->width;
  h.height = c->height;
  h.rateNumerator = c->rateNumerator;
  h.rateDenominator = c->rateDenominator;
  h.flags = c->headerFlags;
  h.tracks = c->trackCount;
  return h;
}

}  // namespace

void VexaMakeWriteHeader(VexaCompressor* c) {
  VexaMakeWritersLock(c);
  VexaMakePutHeader(c->output, FirstHeader(c));
  VexaMakePutTrackTables(c->output, c->tracks, c->trackCount);
  VexaMakePutWords(c->output, c->frameIndex, c->totalFrames + 1);
  VexaMakeWritersUnlock(c);
}

uint32_t VexaMakeCheckpoint(VexaCompressor* c, bool final) {
  // The hard flush that follows a checkpoint runs inside it: the checkpoint
  // excludes the frame writers, which a second writer would not.
  if (!VexaMakeCheckpointLock(c, kVexaMakeCheckpointWaitMs)) return 0;
  QELFile* out = c->output;
  const uint64_t size = QELFileSize(out);
  const uint64_t here = QELFileGetPos(out);
  QELFileSetPos(out, 4);
  QELFilePut32(out, static_cast<uint32_t>(size) - 8);
  QELFilePut32(out, c->framesWritten);
  QELFilePut32(out, c->largestFrame);
  // A file closed before all its planned frames were written records only the
  // frames it has as its index length: readers bound the file's size by the
  // index length, and the unused index words are then a gap before frame 0.
  if (final && c->framesWritten < c->totalFrames && c->framesWritten > 0)
    QELFilePut32(out, c->framesWritten);
  QELFileSetPos(out, kVexaHeaderBytes);
  VexaMakePutTrackTables(out, c->tracks, c->trackCount);
  VexaMakePutWords(out, c->frameIndex, c->totalFrames + 1);
  QELFileSetPos(out, here);
  QELFileFlush(out, 1);
  VexaMakeCheckpointUnlock(c);
  return 1;
}
