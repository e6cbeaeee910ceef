// The Vexa container: the 44-byte header, the three per-track tables, the
// frame index with key marks, the sound packets and the plane framing, with
// the checks a reader makes and their texts.
#pragma once
#include <cstdint>

// Four letters as a little-endian word (the first letter is the low byte).
constexpr uint32_t VexaMagicWord(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kVexaMagicI = VexaMagicWord('V', 'X', 'A', 'i');
constexpr uint32_t kVexaMagicH = VexaMagicWord('V', 'X', 'A', 'h');
constexpr uint32_t kVexaMagicG = VexaMagicWord('V', 'X', 'A', 'g');
constexpr uint32_t kVexaMagicF = VexaMagicWord('V', 'X', 'A', 'f');

// The header: 11 little-endian words at offset 0 of the movie.
struct VexaFileHeader {
  uint32_t magic;
  uint32_t size;          // movie bytes - 8; 0 until the writer's first checkpoint
  uint32_t frameCount;    // frames present and indexed
  uint32_t largestFrame;  // bytes of the largest frame, packets and planes together
  uint32_t indexLength;   // frames the index has room for
  uint32_t width;
  uint32_t height;
  uint32_t rateNumerator;
  uint32_t rateDenominator;
  uint32_t flags;  // VexaHeaderFlags
  uint32_t tracks;
};
static_assert(sizeof(VexaFileHeader) == 44, "the header is 11 words");
constexpr uint32_t kVexaHeaderBytes = 44;
constexpr uint32_t kVexaMaxIndexLength = 1000000;
constexpr uint32_t kVexaMaxPictureSide = 32767;
constexpr uint32_t kVexaMaxTracks = 256;

// VexaHeaderFlags.
constexpr uint32_t kVexaHeaderGray = 0x20000;
constexpr uint32_t kVexaHeaderAlpha = 0x100000;
constexpr uint32_t kVexaHeaderScaleShift = 28;  // bits 28-30: default scale mode
constexpr uint32_t kVexaHeaderScaleMask = 0x70000000;

// What the magic tells a reader, as bits of the movie's flags word.
constexpr uint32_t kVexaFlagOldLayout = 0x8000;
constexpr uint32_t kVexaFlagSwappedChroma = 0x10000;

// VexaTrackFlags.
constexpr uint32_t kVexaTrackRateMask = 0xFFFF;
constexpr uint32_t kVexaTrackDct = 0x10000000;
constexpr uint32_t kVexaTrackStereo = 0x20000000;
constexpr uint32_t kVexaTrack16Bit = 0x40000000;
constexpr uint32_t kVexaTrackRealDft = 0x80000000;
constexpr uint32_t kVexaFrameKeyMark = 1;

// The reader's error texts.
extern const char kVexaTextNotVexa[];        // "Not a Vexa file."
extern const char kVexaTextCorruptHeader[];  // "The file has a corrupt header."
extern const char kVexaTextNoFrames[];    // "The file doesn't contain any compressed frames yet."
extern const char kVexaTextHeaderRead[];  // "Error reading Vexa header."
extern const char kVexaTextBadFrameSizes[];      // "This file has bad frame size data."
extern const char kVexaTextFirstFrameCut[];      // "The file ends inside its first frame."
extern const char kVexaTextFirstFrameDamaged[];  // "The file's first frame is damaged."

// Reads the 11 little-endian words of a header from 44 bytes.
void VexaHeaderFromBytes(const uint8_t bytes[kVexaHeaderBytes], VexaFileHeader* header);
uint32_t VexaReadWord(const uint8_t* p);

bool VexaMagicKnown(uint32_t magic);
// Flags 0x8000 and 0x10000 that the magic gives ("VXAf", "VXAg": both;
// "VXAh": old layout only).
uint32_t VexaMagicFlags(uint32_t magic);

// Applies the header checks in their order; null when the header passes,
// else the text of the first check that fails. readComplete is false when
// fewer than 44 bytes could be read.
const char* VexaHeaderCheck(const VexaFileHeader& header, bool readComplete);

// The most 16-bit bytes a sound packet of codedBytes coded bytes can decode
// to on a track with this flags word; no bound (all ones) for a track the
// sound decoder does not open (no codec kind, or no rate): nothing is decoded.
uint64_t VexaTrackMostDecoded(uint32_t trackFlags, uint64_t codedBytes);
// Null when every track's largest-decoded word is one a packet inside a frame
// of the header's largest frame can reach; else the corrupt-header text.
const char* VexaTrackTablesCheck(const VexaFileHeader& header, const uint32_t* maxDecoded,
                                 const uint32_t* trackFlags);

// Bytes of the fixed area: header, three track tables and the frame index.
uint64_t VexaFixedAreaBytes(uint32_t tracks, uint32_t indexLength);

// Result of the index scan.
struct VexaIndexScan {
  uint32_t peakBytes;  // most bytes in a run of fps consecutive frames
  uint32_t peakFrame;  // 0-based start of that run
  bool allKeyFrames;
};
// Scans words 0..frameCount of the index (frameCount + 1 words): each raw
// word must be below the next. Fills scan and returns true, or returns false
// (the file has bad frame size data).
bool VexaScanIndex(const uint32_t* index, uint32_t frameCount, uint32_t fps, VexaIndexScan* scan);

// Offset and size of frame n (0-based) from the index, key marks cleared.
inline uint32_t VexaFrameOffset(const uint32_t* index, uint32_t i) {
  return index[i] & ~kVexaFrameKeyMark;
}
inline uint32_t VexaFrameSize(const uint32_t* index, uint32_t i) {
  return (index[i + 1] & ~kVexaFrameKeyMark) - (index[i] & ~kVexaFrameKeyMark);
}

// One track's sound packet inside a frame.
struct VexaAudioPacket {
  uint32_t track;         // index into the track tables
  uint32_t decodedBytes;  // D: bytes of 16-bit sound the packet decodes to
  const uint8_t* data;    // the L - 4 bytes of coded sound frames
  uint32_t dataBytes;
};
// Called for each packet with L > 0 whose words and data lie inside the frame.
using VexaAudioPacketSink = void (*)(void* context, const VexaAudioPacket& packet);

// Walks the sound packets of one frame in track order. selected(track) says
// whether a track is played (null: every track); sink receives the packets of
// the played tracks. Returns the offset of the plane data within the frame:
// where the walk stopped (a packet that does not fit ends the walk).
uint32_t VexaWalkAudioPackets(const uint8_t* frame, uint32_t frameBytes, uint32_t tracks,
                              bool (*selected)(void* context, uint32_t track),
                              VexaAudioPacketSink sink, void* context);

// True when a frame's own size words cannot be: a sound packet reaching past
// the frame, an alpha or Y size word below 4, missing or reaching past the
// frame's end. Zeros where a download has not yet arrived read so. A frame of
// 0 bytes holds no words and is no damage; the old layout has no Y word.
bool VexaFrameDamaged(const uint8_t* frame, uint32_t frameBytes, uint32_t tracks,
                      uint32_t movieFlags, uint32_t headerFlags);

// Where the planes of a frame's plane data lie, found from the size words.
// Offsets are from the frame's first byte; a plane whose start fails the
// reader's test (not before the frame's end + 4) has present false, and so do
// the planes after it. The chroma planes of the old layout start where the
// decoding of the plane before them ends: only their presence is known here.
struct VexaPlaneFraming {
  bool alphaPresent;
  uint32_t alphaOffset;  // first byte of the alpha plane (after its size word)
  uint32_t alphaBytes;   // A - 4
  bool yPresent;
  uint32_t yOffset;
  uint32_t yBytes;   // current layout: Y - 4; old layout: to the frame's end
  bool chromaKnown;  // current layout, not gray: chromaOffset is valid
  uint32_t chromaOffset;
};
// movieFlags: gray 0x20000, old layout 0x8000; headerFlags: the file's.
void VexaLocatePlanes(const uint8_t* frame, uint32_t frameBytes, uint32_t planeStart,
                      uint32_t movieFlags, uint32_t headerFlags, VexaPlaneFraming* framing);
