/*
 * Reads and checks a Vexa movie's fixed parts: the header words, the per-track decode limits and
 * the frame index. It also walks one frame's sound packets and size words, both to test the frame
 * for damage and to find where its planes lie. Every multi-byte value is a little-endian 32-bit
 * word read byte by byte, so no alignment is needed. Positions that add a size word to an offset
 * are kept in 64 bits, so the sums cannot wrap.
 */
#include "decoder/container/vexa_file_format.h"

#include <cstddef>

#include "common/features.h"
#include "decoder/container/index_scan.h"
#include "decoder/sound/format.h"

const char kVexaTextNotVexa[] = "Not a Vexa file.";
const char kVexaTextCorruptHeader[] = "The file has a corrupt header.";
const char kVexaTextNoFrames[] = "The file doesn't contain any compressed frames yet.";
const char kVexaTextHeaderRead[] = "Error reading Vexa header.";
const char kVexaTextBadFrameSizes[] = "This file has bad frame size data.";
const char kVexaTextFirstFrameCut[] = "The file ends inside its first frame.";
const char kVexaTextFirstFrameDamaged[] = "The file's first frame is damaged.";

uint32_t VexaReadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void VexaHeaderFromBytes(const uint8_t bytes[kVexaHeaderBytes], VexaFileHeader* header) {
  uint32_t* words = &header->magic;
  // The 11 words go in field order from magic to tracks, which relies on the struct being 11
  // consecutive words, as its 44-byte size assert matches.
  for (int i = 0; i < 11; ++i) words[i] = VexaReadWord(bytes + 4 * i);
}

bool VexaMagicKnown(uint32_t magic) {
  return magic == kVexaMagicI || magic == kVexaMagicH || magic == kVexaMagicG ||
         magic == kVexaMagicF;
}

uint32_t VexaMagicFlags(uint32_t magic) {
  if (magic == kVexaMagicF || magic == kVexaMagicG)
    return kVexaFlagOldLayout | kVexaFlagSwappedChroma;
  if (magic == kVexaMagicH) return kVexaFlagOldLayout;
  return 0;
}

const char* VexaHeaderCheck(const VexaFileHeader& h, bool readComplete) {
  // A short read and an unknown magic give the same text, and a known header with no frames is
  // reported before any size test.
  if (!readComplete || !VexaMagicKnown(h.magic)) return kVexaTextNotVexa;
  if (h.frameCount == 0) return kVexaTextNoFrames;
  // The size test is a product of three header words: 64 bits.
  const uint64_t indexWords = 4ull * h.indexLength * (static_cast<uint64_t>(h.tracks) + 1);
  if (h.indexLength < h.frameCount || h.indexLength > kVexaMaxIndexLength ||
      h.size < h.largestFrame || h.tracks > kVexaMaxTracks || h.size < indexWords ||
      h.width > kVexaMaxPictureSide || h.height > kVexaMaxPictureSide || h.rateNumerator == 0 ||
      h.rateDenominator == 0)
    return kVexaTextCorruptHeader;
  return nullptr;
}

uint64_t VexaTrackMostDecoded(uint32_t trackFlags, uint64_t codedBytes) {
  // A track with neither codec bit gets no bound, so any largest-decoded word passes for it.
  if (!(trackFlags & (kVexaTrackRealDft | kVexaTrackDct))) return ~uint64_t{0};
  VexaAudioParams p;
  const uint32_t channels = (trackFlags & kVexaTrackStereo) ? 2 : 1;
  // When both codec bits are set, the real DFT kind is used.
  const uint32_t kind = (trackFlags & kVexaTrackRealDft) ? 0 : kVexaAudioDCTKind;
  if (!VexaAudioParamsFor(trackFlags & kVexaTrackRateMask, channels, kind, &p)) return ~uint64_t{0};
  return VexaAudioMostDecoded(p, codedBytes);
}

const char* VexaTrackTablesCheck(const VexaFileHeader& h, const uint32_t* maxDecoded,
                                 const uint32_t* trackFlags) {
  // A packet lies inside its frame, after its length and decoded-count words.
  const uint64_t coded = h.largestFrame > 8 ? h.largestFrame - 8ull : 0;
  for (uint32_t t = 0; t < h.tracks; ++t)
    if (maxDecoded[t] > VexaTrackMostDecoded(trackFlags[t], coded)) return kVexaTextCorruptHeader;
  return nullptr;
}

uint64_t VexaFixedAreaBytes(uint32_t tracks, uint32_t indexLength) {
  // Example: 2 tracks and an index of 100 give 44 + 24 + 404 = 472 bytes. The index has one word
  // more than its length because that word closes the last frame.
  return kVexaHeaderBytes + 12ull * tracks + 4ull * (static_cast<uint64_t>(indexLength) + 1);
}

bool VexaScanIndex(const uint32_t* index, uint32_t frameCount, uint32_t fps, VexaIndexScan* scan) {
  // One pass over up to a million words: the order check, the key marks,
  // and the busiest second from the raw differences of words fps apart.
  const size_t count = frameCount;
  // A run spans fps frames, so there are frameCount - fps runs, and none when frameCount is at
  // most fps. ahead points fps words on, so ahead[i] - index[i] is run i's size in raw words.
  const size_t runs = frameCount > fps ? count - fps : 0;
  const uint32_t* ahead = index + (runs ? fps : 0);
  VexaIndexSums sums;
  // The plain sums are used when SSE2 is off or when the SSE2 routine returns false.
  if (!(VexaEnabledFeatures() & kVexaFeatureSSE2) ||
      !VexaIndexSumsSse2(index, count, runs, fps, &sums))
    VexaIndexSumsPlain(index, count, runs, fps, &sums);
  // Only bit 0 of the keys sum decides allKeyFrames.
  const uint32_t bad = sums.bad, keys = sums.keys & 1;
  uint32_t peak = sums.peak;
  if (bad) return false;
  scan->allKeyFrames = keys != 0;
  // The first run that reaches the peak.
  uint32_t peakFrame = 0;
  if (peak)
    while (ahead[peakFrame] - index[peakFrame] != peak) ++peakFrame;
  if (peak == 0) {
    // No whole run: the average over the movie, scaled to one second.
    const uint64_t all = index[frameCount] - index[0];
    // Example: 10 frames spanning 5000 bytes at an fps of 30 give 5000 * 30 / 10 = 15000, clamped
    // to 32 bits.
    const uint64_t p = all * fps / frameCount;
    peak = p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(p);
    peakFrame = 0;
  }
  scan->peakBytes = peak;
  scan->peakFrame = peakFrame;
  return true;
}

uint32_t VexaWalkAudioPackets(const uint8_t* frame, uint32_t frameBytes, uint32_t tracks,
                              bool (*selected)(void* context, uint32_t track),
                              VexaAudioPacketSink sink, void* context) {
  // pos is 64-bit, so pos + 4 + len cannot wrap for any length word.
  uint64_t pos = 0;
  for (uint32_t t = 0; t < tracks; ++t) {
    // A length word must lie wholly inside the frame.
    if (pos + 4 > frameBytes) break;
    const uint32_t len = VexaReadWord(frame + pos);
    const uint64_t next = pos + 4 + len;
    // An empty or unselected packet is skipped without a size check, so it may carry pos past the
    // frame; the return clamps that.
    if (len != 0 && (!selected || selected(context, t))) {
      // The decoded-count word, the data and the 4 bytes after the packet
      // must all lie inside the frame.
      if (len < 4 || next + 4 > frameBytes) break;
      // Example: a packet at pos 0 with length 20 in a 100-byte frame passes since 24 + 4 <= 100;
      // its decoded count is at 4 and its 16 data bytes start at 8.
      VexaAudioPacket packet;
      packet.track = t;
      packet.decodedBytes = VexaReadWord(frame + pos + 4);
      packet.data = frame + pos + 8;
      packet.dataBytes = len - 4;
      if (sink) sink(context, packet);
    }
    pos = next;
  }
  return pos > frameBytes ? frameBytes : static_cast<uint32_t>(pos);
}

bool VexaFrameDamaged(const uint8_t* frame, uint32_t frameBytes, uint32_t tracks,
                      uint32_t movieFlags, uint32_t headerFlags) {
  if (frameBytes == 0) return false;
  uint64_t pos = 0;
  // Unlike the walk, every track's packet is checked here, selected or not, and any that reaches
  // past the frame counts as damage.
  for (uint32_t t = 0; t < tracks; ++t) {
    if (pos + 4 > frameBytes) return true;
    pos += 4ull + VexaReadWord(frame + pos);
    if (pos > frameBytes) return true;
  }
  // A sized plane: its word inside the frame, at least 4, and its plane too.
  auto sizedPlane = [&]() {
    if (pos + 4 > frameBytes) return false;
    const uint32_t size = VexaReadWord(frame + pos);
    // The size counts its own word, so 4 is an empty plane. Example: at pos 40 of a 50-byte frame,
    // a size of 12 reaches 52 and counts as damage.
    if (size < 4 || pos + size > frameBytes) return false;
    pos += size;
    return true;
  };
  if ((headerFlags & kVexaHeaderAlpha) && !sizedPlane()) return true;
  if (!(movieFlags & kVexaFlagOldLayout) && !sizedPlane()) return true;
  return false;
}

// The framing is cleared first, so each early return leaves that plane and the ones after it
// absent.
void VexaLocatePlanes(const uint8_t* frame, uint32_t frameBytes, uint32_t planeStart,
                      uint32_t movieFlags, uint32_t headerFlags, VexaPlaneFraming* f) {
  *f = VexaPlaneFraming{};
  uint64_t pos = planeStart;
  if (headerFlags & kVexaHeaderAlpha) {
    if (pos + 4 > frameBytes) return;
    const uint32_t a = VexaReadWord(frame + pos);
    if (a >= 4 && pos + a <= frameBytes) {
      f->alphaPresent = true;
      f->alphaOffset = static_cast<uint32_t>(pos + 4);
      f->alphaBytes = a - 4;
    }
    // pos moves past the alpha size even when that size failed the test, so a bad size can push
    // the Y word out of the frame.
    pos += a;
  }
  uint64_t yBytes;
  if (!(movieFlags & kVexaFlagOldLayout)) {
    if (pos + 4 > frameBytes) return;
    const uint32_t y = VexaReadWord(frame + pos);
    pos += 4;
    // The Y plane may start less than 4 bytes past the frame's end; a start beyond that leaves it
    // absent.
    if (pos >= frameBytes + 4ull) return;
    const uint64_t room = pos < frameBytes ? frameBytes - pos : 0;
    // Example: a Y word of 60 at offset 20 of a 100-byte frame gives yOffset 24, 56 Y bytes and a
    // chroma start at 80. A Y word below 4 gives 0 bytes and no chroma.
    yBytes = y < 4 ? 0 : y - 4;
    if (yBytes > room) yBytes = room;
    // Gray is tested in movieFlags. The chroma start has the same limit as the Y start: before the
    // frame's end + 4.
    if (!(movieFlags & kVexaHeaderGray) && y >= 4 && pos + (y - 4) < frameBytes + 4ull) {
      f->chromaKnown = true;
      f->chromaOffset = static_cast<uint32_t>(pos + (y - 4));
    }
  } else {
    if (pos >= frameBytes + 4ull) return;
    // In the old layout the Y data runs to the frame's end, and it is 0 bytes when it starts past
    // that end.
    yBytes = pos < frameBytes ? frameBytes - pos : 0;
  }
  f->yPresent = true;
  f->yOffset = static_cast<uint32_t>(pos);
  f->yBytes = static_cast<uint32_t>(yBytes);
}
