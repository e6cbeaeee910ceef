// The older-format (Kavrin) decoder: a stream of palettised video with up to
// seven sound tracks, in a ".kvn" file or embedded in another file.
//
// Use (the graphics and sound inputs, on one thread):
//   KavinMovie* m = KavinOpen(name, 0, 0);          // or (handle, kKavinOpenHandle, 0)
//   KavinSetOutput(m, 0, 0, pitch, rows, buffer, 0);
//   for each frame: KavinDecodeFrame(m); if (m->paletteChanged) copy m->palette;
//                   KavinReadTrackSound(1u << (13 + track), m, dest, capacity);
//                   KavinAdvanceFrame(m);
//   KavinRewind(m);                                  // back to frame 0
//   KavinClose(m);
// A stream loops: after its last frame comes frame 0, or the ring frame and
// then frame 1. Nothing here is exported; the file format is the contract.
#pragma once
#include <cstdint>

#include "kavrin/trees.h"
#include "platform/file.h"

struct VexaAudioDecoder;

// The 104-byte header at the stream's start.
struct KavinFileHeader {
  uint32_t magic;       // "KVN2" or "KVN4"
  uint32_t width;       // pixels, a multiple of 4
  uint32_t height;      // coded rows; the handle's copy is doubled for interlaced
                        // and doubled-row streams
  uint32_t frameCount;  // without the ring frame
  int32_t framePeriod;  // > 0 ms, < 0 negated units of 10 us, 0 none
  uint32_t flags;       // bit 0 ring frame; bits 1-2: 2 interlaced, 4 doubled rows
  uint32_t trackValues[7];
  uint32_t treeDataSize;
  uint32_t treeSizes[4];   // node storage: mono map, mono colour, full block, block type
  uint32_t trackWords[7];  // KavinTrackFlags per track; 0 = no such track
  uint32_t reserved;
};
static_assert(sizeof(KavinFileHeader) == 104);

constexpr uint32_t kKavinMagic2 = 0x324E564B;  // "KVN2"
constexpr uint32_t kKavinMagic4 = 0x344E564B;  // "KVN4"
constexpr uint32_t kKavinMaxDimension = 32767;
constexpr uint32_t kKavinTracks = 7;

// KavinTrackFlags.
constexpr uint32_t kKavinTrackRateMask = 0x00FFFFFF;
constexpr uint32_t kKavinTrackDct = 1u << 26;
constexpr uint32_t kKavinTrackVexaSound = 3u << 26;
constexpr uint32_t kKavinTrackStereo = 1u << 28;
constexpr uint32_t kKavinTrack16Bit = 1u << 29;
constexpr uint32_t kKavinTrackSound = 1u << 30;
constexpr uint32_t kKavinTrackCompressed = 1u << 31;

// KavinOpenFlags and the stored flag word.
constexpr uint32_t kKavinOpenHandle = 0x1000;
constexpr uint32_t kKavinInMemory = 0x200;
constexpr uint32_t kKavinTrackMaskShift = 13;  // bits 13-19: track 0-6
constexpr uint32_t kKavinInterlaced = 1u << 20;
constexpr uint32_t kKavinDoubledRows = 1u << 21;

// Frame-by-frame reading: file reads start on boundaries of this many bytes,
// and the frame buffer has this many bytes of slack past a frame, for the
// video bit reader that may look ahead.
constexpr uint32_t kKavinBlock = 4096;
constexpr uint32_t kKavinFrameSlack = 8;

struct KavinOutputDesc;

struct KavinMovie {
  KavinFileHeader header;   // height doubled for interlaced and doubled-row streams
  uint32_t paletteChanged;  // the current frame's palette record changed the palette
  uint8_t palette[256][3];  // red, green, blue, 8 bits each
  uint32_t currentFrame;
  uint32_t currentFrameSize;  // bytes, flag bits cleared
  uint32_t videoOffset;       // bytes in front of the video bits in the current frame
  uint32_t flags;             // the stored flag word
  uint32_t outputX, outputY;
  uint32_t largestEntry;  // the largest frame-size entry as stored
  uint32_t readError;     // a frame read came up short (or lies past the file's end); stays set
  uint32_t wholeFrames;   // entries from frame 0 on that lie wholly in the file
  plat::File* file;       // null when all frame data is in memory
  bool ownsFile;
  vexa::kavrin::KavinTreeBlock* trees;
  KavinOutputDesc* output;
  uint64_t dataStart;    // file offset of frame 0
  uint64_t streamBase;   // file offset of the header
  uint8_t* frameBuffer;  // the frames (in memory) or the current one, 8 bytes of slack
  uint32_t frameBufferSize;
  const uint8_t* frameData;  // the current frame
  int32_t lastPaletteFrame;  // the last frame whose palette change a decode handed on
  uint32_t entries;          // frame count + the ring frame
  uint32_t* frameSizes;      // entries as stored
  uint8_t* frameTypes;       // bit 0 palette; bit k sound chunk of track k - 1
  uint64_t* frameOffsets;    // in-memory mode: byte offset of each frame, flag bits cleared
  // Parts of the current frame (null when absent).
  const uint8_t* paletteRecord;
  const uint8_t* chunks[kKavinTracks];
  const uint8_t* videoBits;
  // The current frame cannot be as written: a length in it ran past its end
  // (no video is decoded), or its video bits ran out before the picture's
  // last block (zeros where a download has not yet arrived).
  bool frameDamaged;
  uint32_t framePeriod10us;
  VexaAudioDecoder* soundDecoders[kKavinTracks];
  // The block buffer of frame-by-frame reading.
  uint8_t* blockBuffer;
  uint32_t blockBufferSize;
  uint32_t blockRead;       // index of the next byte to deliver
  uint32_t blockHeld;       // bytes held from blockRead on
  uint64_t streamPosition;  // file offset of the next byte the buffer delivers
  // Statistics.
  uint64_t memoryTotal, memoryPeak;
  uint64_t bytesRead;
  uint32_t readTime, openTime, openReadTime;
  uint32_t framesDecoded, firstDecodeTime, frameStartTime, decodeTime;
  uint32_t slowestTime, slowestFrame, secondSlowestTime, secondSlowestFrame;
};

// Opens a stream: source is a file name (flags 0) or the caller's native file
// handle standing at the stream's first byte (flags kKavinOpenHandle; the
// handle stays the caller's). readAhead: the block buffer request, 0 for the
// default. Null when the stream cannot be read or is malformed.
KavinMovie* KavinOpen(const void* source, uint32_t flags, uint32_t readAhead);
void KavinClose(KavinMovie* movie);

// Positions on the frame whose number is in the handle and reads it; returns
// the bytes read from the file.
uint32_t KavinSeekCurrentFrame(KavinMovie* movie);
// Handles the end of the stream, splits the current frame, applies its palette.
void KavinParseFrame(KavinMovie* movie);
void KavinAdvanceFrame(KavinMovie* movie);
// The inputs' rewind: back to frame 0 unless the handle is already there
// (a read that failed in the last pass is cleared: the new pass reads the
// same whole frames again); a rewind counts as a palette change, so the next
// decode hands frame 0's palette on again.
void KavinRewind(KavinMovie* movie);

// Binds the caller's 8-bit buffer (pitch bytes per row, the handle's height
// in rows) with the picture's top-left pixel at (x, y); a null buffer frees
// the binding. format: 0 (8-bit indices, top row first).
void KavinSetOutput(KavinMovie* movie, uint32_t x, uint32_t y, uint32_t pitch, uint32_t height,
                    uint8_t* buffer, uint32_t format);
// Decodes the current frame into the bound buffer.
void KavinDecodeFrame(KavinMovie* movie);
// One track's sound of the current frame: the track is the lowest set bit of
// bits 13-19 of mask. Writes at most capacity bytes; returns the bytes written.
uint32_t KavinReadTrackSound(uint32_t mask, KavinMovie* movie, uint8_t* destination,
                             uint32_t capacity);

// The bytes that a raw track's chunks hold (each chunk's length word minus 4)
// over frames 0 to frame count - 1, and the largest one in *largest. The
// stream's position and current frame stay as they were.
uint64_t KavinTrackChunkBytes(KavinMovie* movie, uint32_t track, uint32_t* largest);

// Internal steps, shared by the files of the decoder.
void* KavinAllocTracked(uint32_t size, KavinMovie* movie);
void KavinFreeTracked(void* block, uint32_t size, KavinMovie* movie);
uint32_t KavinReadBytes(KavinMovie* movie, void* destination, uint32_t count);
uint32_t KavinReadFrameData(KavinMovie* movie);
void KavinUpdateTiming(KavinMovie* movie);
// Builds the new palette from a palette record (length byte first, 4 x L bytes).
void KavinApplyPaletteRecord(uint8_t palette[256][3], const uint8_t* record, uint32_t bytes);
