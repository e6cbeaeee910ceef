#include "encoder/mix/mix_input.h"

const char kVexaMixTextNotVexa[] = "Input file isn't a Vexa file.";

namespace {

bool ReadWords(QELFile* f, uint32_t* words, uint32_t count) {
  const uint64_t bytes = 4ull * count;
  auto* p = reinterpret_cast<uint8_t*>(words);
  for (uint64_t done = 0; done < bytes;) {
    const uint32_t part = bytes - done > 0x40000000u ? 0x40000000u : uint32_t(bytes - done);
    if (QELFileGet(f, p + done, part) != part) return false;
    done += part;
  }
  return true;  // the file is little-endian, like every build's memory
}

}  // namespace

const char* VexaMixReadHeader(VexaMixInput* in) {
  uint8_t bytes[kVexaHeaderBytes];
  QELFileSetPos(in->file, in->offset);
  if (QELFileGetPos(in->file) != in->offset) return kVexaTextHeaderRead;
  const bool complete = QELFileGet(in->file, bytes, kVexaHeaderBytes) == kVexaHeaderBytes;
  VexaHeaderFromBytes(bytes, &in->header);
  if (!complete || !VexaMagicKnown(in->header.magic)) return kVexaMixTextNotVexa;
  if (const char* bad = VexaHeaderCheck(in->header, complete)) return bad;
  // The frame buffer holds the largest frame, but never more than the file
  // holds after the fixed area: in a file cut short, the frames past its end
  // are refused with the index. A largest frame that not even the header's
  // own movie holds after the fixed area, in a file that holds less, is a
  // corrupt header (as the decoder says).
  const VexaFileHeader& h = in->header;
  const uint64_t fileSize = QELFileSize(in->file);
  const uint64_t movieBytes = fileSize > in->offset ? fileSize - in->offset : 0;
  const uint64_t fixed = VexaFixedAreaBytes(h.tracks, h.indexLength);
  const uint64_t inFile = movieBytes > fixed ? movieBytes - fixed : 0;
  in->frameBufferBytes = h.largestFrame;
  if (h.largestFrame > inFile) {
    if (h.largestFrame + fixed > h.size + 8ull) return kVexaTextCorruptHeader;
    in->frameBufferBytes = static_cast<uint32_t>(inFile);
  }
  return nullptr;
}

const char* VexaMixReadTables(VexaMixInput* in) {
  const VexaFileHeader& h = in->header;
  if (!ReadWords(in->file, in->largestDecoded, h.tracks) ||
      !ReadWords(in->file, in->trackFlags, h.tracks) ||
      !ReadWords(in->file, in->trackIds, h.tracks) ||
      !ReadWords(in->file, in->index, h.indexLength + 1))
    return kVexaTextHeaderRead;
  const uint64_t fileSize = QELFileSize(in->file);
  const uint64_t movieBytes = fileSize > in->offset ? fileSize - in->offset : 0;
  if (VexaFrameOffset(in->index, 0) < VexaFixedAreaBytes(h.tracks, h.indexLength))
    return kVexaTextBadFrameSizes;
  for (uint32_t f = 0; f < h.frameCount; ++f) {
    const uint32_t start = VexaFrameOffset(in->index, f), end = VexaFrameOffset(in->index, f + 1);
    // The words rise as the decoder asks: a frame of 0 bytes has two words
    // that differ only in the key mark.
    if (in->index[f] >= in->index[f + 1] || end > movieBytes || end - start > h.largestFrame)
      return kVexaTextBadFrameSizes;
  }
  // A largest decoded packet that no packet of those frames can give.
  return VexaTrackTablesCheck(h, in->largestDecoded, in->trackFlags);
}

bool VexaMixReadFrame(VexaMixInput* in, uint32_t f, uint8_t* buffer, uint32_t* bytes) {
  const uint32_t start = VexaFrameOffset(in->index, f);
  *bytes = VexaFrameSize(in->index, f);
  if (*bytes == 0) return true;
  const uint64_t at = in->offset + start;
  QELFileSetPos(in->file, at);
  if (QELFileGetPos(in->file) != at) return false;
  return QELFileGet(in->file, buffer, *bytes) == *bytes;
}
