// VexaMovieOpen: checks the file, reads its tables and index, makes every
// buffer of the movie, chooses the sound outputs, registers the movie with
// the service threads, fills the read-ahead ring and reads frame 1.
#include <cstring>

#include "common/memory.h"
#include "common/timer.h"
#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/internal.h"
#include "decoder/sound_out/sound_output.h"
#include "decoder/video/tables.h"

namespace {

const char kTextOpenFailed[] = "Error opening file.";
// The largest ring a track gets (bytes of 16-bit sound).
constexpr uint64_t kLargestSoundRing = 0x7FFFFF00u;
const char kTextOutOfMemory[] = "Out of memory.";

// No single part of a movie's allocations may reach this: sums and products
// from the file are taken in 64 bits and refused above it.
constexpr uint64_t kLargestPart = 0x7FFFFFFFu;

// The timing rings hold one second of frames, but no display shows more
// than this many frames a second: a faster file rate keeps the last this
// many frames in its rings (and its index scan takes runs of as many).
constexpr uint64_t kMostFramesPerSecond = 10000;

uint32_t RoundUp(uint32_t v, uint32_t m) {
  return (v + m - 1) / m * m;
}

// The open's arguments, what its steps hand on to the later ones, and what it
// has made so far (undone on failure).
struct OpenWork {
  VexaMovie m;  // the record, copied into its allocation by AllocateMovie
  VexaMovie* movie = nullptr;
  uint32_t flags = 0;  // the open flags as given
  bool fromMemory = false;
  bool inputOpen = false;
  const uint8_t* image = nullptr;
  uint64_t imageBytes = 0;
  uint64_t available = ~uint64_t{0};  // bytes the source holds; ~0 unknown
  VexaFileHeader header{};
  // The tables lie in a word-aligned image as they are; else they are copied
  // into the first allocation (index, then the three track tables).
  bool tablesInImage = false;
  uint32_t* ownTables[4] = {nullptr, nullptr, nullptr, nullptr};
  uint32_t readSpeed = 0;
  uint64_t partBytes = 0;  // sum of the parts registered for the next commit
  bool tooLarge = false;

  void Add(void* slot, uint64_t bytes) {
    if (bytes > kLargestPart || partBytes + bytes > kLargestPart) {
      tooLarge = true;
      return;
    }
    partBytes += bytes;
    VexaGroupAllocAdd(slot, static_cast<uint32_t>(bytes));
  }
  // Commits the registered parts after a leading area; null when a part was
  // refused or the allocation failed. The plan is emptied either way.
  void* Commit(uint64_t leading, uint32_t* total) {
    void* end = nullptr;
    const bool refuse = tooLarge || leading > kLargestPart || partBytes + leading > kLargestPart;
    tooLarge = false;
    partBytes = 0;
    void* block = VexaGroupAllocCommit(refuse ? 0xFFFFFFFFu : static_cast<uint32_t>(leading), &end);
    if (block && refuse) {
      utilfree(block);
      return nullptr;
    }
    if (block && total)
      *total = static_cast<uint32_t>(static_cast<uint8_t*>(end) - static_cast<uint8_t*>(block));
    return block;
  }
  VexaMovie& R() { return movie ? *movie : m; }
};

// Undoes a failed open: closes the file input, frees what was made.
VexaMovie* Fail(OpenWork& w, const char* text) {
  if (text) VexaSetErrorText(text);
  VexaMovie& m = w.R();
  if (w.inputOpen && m.fileInput.ops.Close) m.fileInput.ops.Close(&m.fileInput);
  if (m.fromMemoryAlloc) utilfree(const_cast<uint8_t*>(m.memoryData));
  if (m.ring) utilfree(m.ring);
  if (m.grownFrameBuffer) utilfree(m.grownFrameBuffer);
  if (m.planesBlock) utilfree(m.planesBlock);
  if (w.movie) utilfree(w.movie);
  return nullptr;
}

// The scale mode's effect on the displayed size.
void ApplyScaleMode(uint32_t mode, uint32_t* width, uint32_t* height) {
  if (mode == 3) *width *= 2;
  if (mode == 4 || mode == 5) {
    *width *= 2;
    *height *= 2;
  }
  if (mode == 1 || mode == 2) *height *= 2;
}

// Plane memory that any movie may ask before its first frame is weighed.
constexpr uint64_t kPlanesWithoutBound = 16ull << 20;

// Whether frame 1's bytes could code a picture of the movie's size. Its Y
// plane alone takes a header of 23 code tables (4 bits each at least) and
// gives every block a type, a Scaled one four blocks at once: each chunk of
// block types, of a count and at least two more bits, types no more blocks
// than the bundle holds.
bool FirstFrameCouldCodePicture(const VexaMovie& m, uint32_t yWidth, uint32_t yHeight) {
  const uint64_t blocks = uint64_t{yWidth / 8} * (yHeight / 8);
  const VexaBundleLimit types = VexaBundleLimits(kVexaBundleBlockTypes, yWidth);
  if (types.capacity == 0) return false;
  const uint64_t chunks = (blocks / 4 + types.capacity - 1) / types.capacity;
  const uint64_t leastBits = 23 * 4 + chunks * (types.countWidth + 2);
  return uint64_t{VexaFrameSize(m.frameIndex, 0)} * 8 >= leastBits;
}

// The picture buffers and their record, one allocation. Past the planes
// every movie may ask, a first frame too small to code the picture (a file
// patched to a huge size) fails the open before they are made.
bool BuildFramePlanes(OpenWork& w, const char** failure) {
  VexaMovie& m = *w.movie;
  VexaFramePlanes fp;
  std::memset(&fp, 0, sizeof(fp));
  fp.bufferCount = m.allKeyFrames ? 1 : 2;
  fp.yWidth = RoundUp(m.decodedWidth, 8);
  fp.yHeight = RoundUp(m.decodedHeight, 8);
  fp.chromaWidth = RoundUp((m.decodedWidth + 1) / 2, 8);
  fp.chromaHeight = RoundUp((m.decodedHeight + 1) / 2, 8);
  const uint32_t chromaPitch = RoundUp(fp.chromaWidth, 16);
  const bool alpha = (m.flags & kVexaOpenAlpha) != 0;
  const uint64_t yBytes = static_cast<uint64_t>(fp.yWidth) * fp.yHeight;
  const uint64_t cBytes = static_cast<uint64_t>(chromaPitch) * fp.chromaHeight;
  const uint64_t planeBytes = fp.bufferCount * ((alpha ? 2 : 1) * yBytes + 2 * cBytes);
  if (planeBytes > kPlanesWithoutBound && !FirstFrameCouldCodePicture(m, fp.yWidth, fp.yHeight)) {
    *failure = kVexaTextFirstFrameDamaged;
    return false;
  }
  *failure = kTextOutOfMemory;
  for (uint32_t b = 0; b < fp.bufferCount; ++b) {
    VexaPlane* p = fp.buffers[b].planes;
    p[kVexaPlaneY] = {1, nullptr, fp.yWidth};
    p[kVexaPlaneChroma1] = {1, nullptr, chromaPitch};
    p[kVexaPlaneChroma2] = {1, nullptr, chromaPitch};
    p[kVexaPlaneAlpha] = {alpha ? 1u : 0u, nullptr, fp.yWidth};
    w.Add(&p[kVexaPlaneY].samples, yBytes);
    w.Add(&p[kVexaPlaneChroma1].samples, cBytes);
    w.Add(&p[kVexaPlaneChroma2].samples, cBytes);
    if (alpha) w.Add(&p[kVexaPlaneAlpha].samples, yBytes);
  }
  uint32_t total = 0;
  void* block = w.Commit(sizeof(VexaFramePlanes), &total);
  if (!block) return false;
  std::memcpy(block, &fp, sizeof(fp));
  m.planesBlock = block;
  m.framePlanes = static_cast<VexaFramePlanes*>(block);
  m.memoryUsed += total;
  // The pictures start black (Y and alpha 0, chroma neutral), never old memory.
  for (uint32_t b = 0; b < fp.bufferCount; ++b) {
    VexaPlane* p = m.framePlanes->buffers[b].planes;
    std::memset(p[kVexaPlaneY].samples, 0, yBytes);
    std::memset(p[kVexaPlaneChroma1].samples, 128, cBytes);
    std::memset(p[kVexaPlaneChroma2].samples, 128, cBytes);
    if (alpha) std::memset(p[kVexaPlaneAlpha].samples, 0, yBytes);
  }
  return true;
}

// A track's ring: it holds the track's largest packet (never more than the
// whole track), and where a frame lasts longer than the lead (below 4/3
// frames per second) the file cannot keep the sound ahead of the pictures
// between two frames: the sound then starts behind silence of the frame
// time less half a second, so a quarter of a second is still queued when
// the next frame brings its packet, as at two frames per second. Ring bytes
// count 16-bit samples at the file's own sample rate.
struct TrackRing {
  uint64_t wholeTrack = 0;
  uint64_t startSilence = 0;
};

TrackRing SizeTrackRing(const VexaMovie& m, uint32_t trackFlags) {
  TrackRing r;
  const uint64_t perSecond =
      ((trackFlags & kVexaTrackStereo) ? 4ull : 2ull) * (trackFlags & kVexaTrackRateMask);
  const uint64_t num = m.fileRateNumerator, den = m.fileRateDenominator;
  if (num == 0 || den == 0) {
    r.wholeTrack = UINT64_MAX;
    return r;
  }
  // A bound only: in floating point, as frame count x rate x denominator
  // can pass 64 bits.
  const double whole = static_cast<double>(perSecond) * m.frameCount * den / num + 4;
  r.wholeTrack = whole < 1e18 ? static_cast<uint64_t>(whole) & ~uint64_t{3} : UINT64_MAX;
  if (4 * den > 3 * num) r.startSilence = (perSecond * (2 * den - num) / (2 * num)) & ~uint64_t{3};
  return r;
}

// Chooses the sound tracks and opens their outputs. A track whose sound
// cannot be played here leaves a warning in the error text (the open still
// succeeds, without it).
void OpenSoundOutputs(VexaMovie& m) {
  m.soundOutputs[0].clockFactor = 65536;
  m.selectedCount = 0;
  uint32_t selected = 0;
  if (m.trackCount && g_vexaOneShot.trackCount) {
    for (uint32_t l = 0; l < g_vexaOneShot.trackCount; ++l)
      for (uint32_t t = 0; t < m.trackCount; ++t)
        if (m.trackIds[t] == g_vexaOneShot.trackIds[l]) {
          m.selectedTracks[selected++] = t;
          break;
        }
  }
  VexaResetOneShotTracks();
  uint32_t k = 0;
  for (uint32_t s = 0; s < selected; ++s) {
    const uint32_t track = m.selectedTracks[s];
    const uint32_t tf = m.trackFlags[track];
    if (!(tf & (kVexaTrackRealDft | kVexaTrackDct)) || !VexaSoundBackendAvailable()) continue;
    double scaled = tf & kVexaTrackRateMask;
    if (m.rateNumerator && m.rateDenominator)
      scaled = scaled * m.fileRateDenominator * m.rateNumerator /
               (static_cast<double>(m.fileRateNumerator) * m.rateDenominator);
    if (!(scaled < 256000.5)) {
      VexaSetErrorText(kVexaTextSoundTrackUnplayable);
      continue;
    }
    const uint64_t rate = static_cast<uint64_t>(scaled + 0.5);
    const uint32_t channels = (tf & kVexaTrackStereo) ? 2 : 1;
    const uint32_t bits = (tf & kVexaTrack16Bit) ? 16 : 8;
    const TrackRing sized = SizeTrackRing(m, tf);
    uint64_t ring = m.trackMaxDecoded[track];
    if (ring > sized.wholeTrack) ring = sized.wholeTrack;
    ring = ((ring + 255) & ~uint64_t{255}) + sized.startSilence;
    if (ring > kLargestSoundRing) {
      VexaSetErrorText(kVexaTextSoundTrackUnplayable);
      continue;
    }
    if (!VexaMovieStartSoundOutput(&m, k, track, static_cast<uint32_t>(rate), bits, channels,
                                   static_cast<uint32_t>(ring),
                                   static_cast<uint32_t>(sized.startSilence)))
      continue;
    m.selectedTracks[k++] = track;
  }
  m.selectedCount = k;
}

// The header, from the image or through the file input the
// constructor makes. False when the constructor failed (nothing to undo).
bool ReadMovieHeader(OpenWork& w, const void* source, uint8_t* bytes, bool* read) {
  VexaMovie& m = w.m;
  *read = false;
  if (w.fromMemory) {
    w.image = static_cast<const uint8_t*>(source);
    if (w.image && w.imageBytes >= kVexaHeaderBytes) {
      std::memcpy(bytes, w.image, kVexaHeaderBytes);
      *read = true;
    }
    return true;
  }
  VexaFileInputConstructor make = VexaFileInputOpen;
  if ((w.flags & kVexaOpenOneShotInput) && g_vexaOneShot.fileInput) make = g_vexaOneShot.fileInput;
  g_vexaOneShot.fileInput = nullptr;
  if (!make(&m.fileInput, source, w.flags)) {
    if (!VexaGetErrorText()[0]) VexaSetErrorText(kTextOpenFailed);
    return false;
  }
  w.inputOpen = true;
  // Only our own constructor knows the file's length; a caller's input
  // fills the seven operations and nothing else, so its length is unknown.
  if (make == VexaFileInputOpen) w.available = m.fileInput.available;
  *read =
      m.fileInput.ops.ReadHeader(&m.fileInput, 0, bytes, kVexaHeaderBytes) == kVexaHeaderBytes &&
      !VexaFileInputLoad(&m.fileInput.error);
  return true;
}

// Sizes, flags and scale mode, counts and rates from the header.
void TakeHeaderFields(OpenWork& w) {
  VexaMovie& m = w.m;
  const VexaFileHeader& h = w.header;
  const uint32_t flags = w.flags;
  m.decodedWidth = h.width;
  m.decodedHeight = h.height;
  m.headerFlags = h.flags;
  m.mapPitch = (h.width + 15) / 16;
  m.flags =
      ((flags & ~(kVexaOpenOldLayout | kVexaOpenSwappedChroma)) | (h.flags & kVexaHeaderGray)) &
      ~kVexaOpenScaleMask;
  if (!(h.flags & kVexaHeaderAlpha)) m.flags &= ~kVexaOpenAlpha;
  const uint32_t asked = (flags & kVexaOpenScaleMask) >> kVexaOpenScaleShift;
  uint32_t mode = asked == 7   ? 0
                  : asked != 0 ? asked
                               : (h.flags & kVexaHeaderScaleMask) >> kVexaHeaderScaleShift;
  if (mode == 7) mode = 0;  // 7 means none, wherever it comes from
  m.flags |= mode << kVexaOpenScaleShift;
  m.width = h.width;
  m.height = h.height;
  ApplyScaleMode(mode, &m.width, &m.height);
  m.flags |= VexaMagicFlags(h.magic);

  m.frameCount = h.frameCount;
  m.indexLength = h.indexLength;
  m.trackCount = h.tracks;
  m.largestFrame = h.largestFrame;
  m.sizeField = h.size;
  m.rateNumerator = h.rateNumerator;
  m.rateDenominator = h.rateDenominator;
  if ((flags & kVexaOpenOneShotRate) && g_vexaOneShot.rateNumerator != kVexaNone) {
    m.rateNumerator = g_vexaOneShot.rateNumerator;
    m.rateDenominator = g_vexaOneShot.rateDenominator;
    g_vexaOneShot.rateNumerator = kVexaNone;
  }
  m.fileRateNumerator = h.rateNumerator;
  m.fileRateDenominator = h.rateDenominator;
  uint64_t fps =
      (static_cast<uint64_t>(h.rateNumerator) + h.rateDenominator / 2) / h.rateDenominator;
  if (fps > kMostFramesPerSecond) fps = kMostFramesPerSecond;
  m.framesPerSecond = fps < 1 ? 1 : static_cast<uint32_t>(fps);
  m.blockCount = m.mapPitch * ((m.height + 15) / 16);
  m.quarterBlockCount = m.blockCount / 4;
}

// The first grouped allocation, led by the record, which
// moves into it; every timing ring but the time ring starts with a 0.
bool AllocateMovie(OpenWork& w) {
  VexaMovie& m = w.m;
  const VexaFileHeader& h = w.header;
  const uint32_t listed = g_vexaOneShot.trackCount;
  w.Add(&m.changedBlockMap, static_cast<uint64_t>(m.blockCount) + 16);
  for (auto& ring : m.timingRings) w.Add(&ring, 4ull * m.framesPerSecond);
  w.Add(&m.soundOutputs,
        static_cast<uint64_t>(VexaSoundOutputRecordBytes()) * (listed ? listed : 1));
  w.Add(&m.selectedTracks, 4ull * (listed ? listed : 1));
  VexaBundleBufferSizes(RoundUp(m.width, 16), m.bundleSizes);
  for (int b = 0; b < kVexaBundleCount; ++b) w.Add(&m.bundleBuffers[b], m.bundleSizes[b]);
  w.tablesInImage = w.fromMemory && (reinterpret_cast<uintptr_t>(w.image) & 3) == 0;
  if (!w.tablesInImage) {
    w.Add(&w.ownTables[3], 4ull * (static_cast<uint64_t>(h.indexLength) + 1));
    for (int t = 0; t < 3; ++t) w.Add(&w.ownTables[t], 4ull * h.tracks);
  }
  uint32_t total = 0;
  void* block = w.Commit(sizeof(VexaMovie), &total);
  if (!block) return false;
  std::memcpy(block, &m, sizeof(VexaMovie));
  w.movie = static_cast<VexaMovie*>(block);
  VexaMovie& mv = *w.movie;
  mv.memoryUsed = total;
  mv.fileInput.owner = &mv;
  for (int r = 1; r < kVexaTimingRings; ++r) mv.timingRings[r][0] = 0;
  return true;
}

// The three track tables and the index, in the image or read through
// the file input. Null, or the text of the failure.
const char* ReadTables(OpenWork& w) {
  VexaMovie& mv = *w.movie;
  const VexaFileHeader& h = w.header;
  const uint64_t tableBytes = 4ull * h.tracks;
  const uint64_t indexBytes = 4ull * (static_cast<uint64_t>(h.indexLength) + 1);
  uint32_t* const* own = w.ownTables;
  if (w.fromMemory) {
    if (VexaFixedAreaBytes(h.tracks, h.indexLength) > w.imageBytes) return kVexaTextHeaderRead;
    const uint8_t* at = w.image + kVexaHeaderBytes;
    if (!w.tablesInImage) {
      for (int t = 0; t < 3; ++t) std::memcpy(own[t], at + t * tableBytes, tableBytes);
      std::memcpy(own[3], at + 3 * tableBytes, indexBytes);
    }
    const uint32_t* words = reinterpret_cast<const uint32_t*>(at);
    mv.trackMaxDecoded = w.tablesInImage ? words : own[0];
    mv.trackFlags = w.tablesInImage ? words + h.tracks : own[1];
    mv.trackIds = w.tablesInImage ? words + 2 * h.tracks : own[2];
    mv.frameIndex = w.tablesInImage ? words + 3 * h.tracks : own[3];
    return nullptr;
  }
  VexaFileInput* in = &mv.fileInput;
  for (int t = 0; t < 3; ++t)
    in->ops.ReadHeader(in, kVexaNoOffset, own[t], static_cast<uint32_t>(tableBytes));
  in->ops.ReadHeader(in, kVexaNoOffset, own[3], static_cast<uint32_t>(indexBytes));
  if (VexaFileInputLoad(&in->error)) return kVexaTextHeaderRead;
  mv.trackMaxDecoded = own[0];
  mv.trackFlags = own[1];
  mv.trackIds = own[2];
  mv.frameIndex = own[3];
  return nullptr;
}

// The index scan, the peak and the all-key-frames flag.
bool ScanIndex(VexaMovie& mv) {
  VexaIndexScan scan;
  if (!VexaScanIndex(mv.frameIndex, mv.frameCount, mv.framesPerSecond, &scan)) return false;
  mv.peakBytes = scan.peakBytes;
  mv.peakFrame = scan.peakFrame;
  mv.allKeyFrames = scan.allKeyFrames ? 1 : 0;
  return true;
}

// The read buffer size and the read speed, one-shot or the movie's.
void ChooseReadBuffer(OpenWork& w) {
  VexaMovie& mv = *w.movie;
  mv.readBufferSize = mv.peakBytes;
  if ((w.flags & kVexaOpenOneShotBuffer) && g_vexaOneShot.readBuffer != kVexaNone) {
    mv.readBufferSize = g_vexaOneShot.readBuffer;
    g_vexaOneShot.readBuffer = kVexaNone;
  }
  w.readSpeed = 0;
  if ((w.flags & kVexaOpenOneShotSpeed) && g_vexaOneShot.readSpeed != kVexaNone) {
    w.readSpeed = g_vexaOneShot.readSpeed;
    g_vexaOneShot.readSpeed = kVexaNone;
  }
}

// With kVexaOpenPreload: the whole movie read into memory in one read; the
// file input is closed right after.
const char* Preload(OpenWork& w, uint32_t firstOffset, uint64_t movieBytes, uint32_t streamEnd) {
  VexaMovie& mv = *w.movie;
  VexaFileInput* in = &mv.fileInput;
  const uint64_t end = movieBytes < w.available ? movieBytes : w.available;
  const uint64_t bytes = end > firstOffset ? end - firstOffset : 0;
  if (bytes + 1024 > kLargestPart) return kTextOutOfMemory;
  auto* data = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(bytes + 1024)));
  if (!data) return kTextOutOfMemory;
  mv.memoryData = data;
  mv.fromMemoryAlloc = 1;
  mv.memoryUsed += static_cast<uint32_t>(bytes + 1024);
  in->ops.SetBuffer(in, nullptr, 0, streamEnd, w.readSpeed);
  const uint32_t got = in->ops.ReadFrame(in, 0, firstOffset, data, static_cast<uint32_t>(bytes));
  mv.memoryBytes = got;
  // A file shorter than its header says is a read error for the frames
  // beyond its end (a caller's input of unknown length reads short).
  const bool shortFile = movieBytes > w.available || got < bytes;
  if (shortFile) VexaFileInputStore(&in->error, 1);
  in->frameReadMs = 0;
  // A file of the library's own input that held less than its movie may be
  // growing: it stays open, and a frame past the preload is looked for in it
  // (VexaMovieReadFrame). Any other is closed: nothing more is read.
  if (shortFile && in->file && w.available != ~uint64_t{0}) return nullptr;
  in->ops.Close(in);
  w.inputOpen = false;
  VexaFileInputNone(in);
  return nullptr;
}

// Without kVexaOpenPreload: the frame buffer, committed with the ring as its
// leading area, and the ring given to the file input.
const char* MakeRing(OpenWork& w, uint32_t ringBytes, uint32_t streamEnd, uint64_t movieBytes) {
  VexaMovie& mv = *w.movie;
  VexaFileInput* in = &mv.fileInput;
  // The frame buffer holds the largest frame, but never more than the file
  // holds from frame 1 on: in a file cut short, a frame past that cannot be
  // whole. A largest frame that not even the header's own movie holds after
  // frame 1's offset, in a file that holds less, is a corrupt header.
  const uint64_t first = VexaFrameOffset(mv.frameIndex, 0);
  const uint64_t inFile = w.available > first ? w.available - first : 0;
  uint64_t bytes = mv.largestFrame;
  if (bytes > inFile) {
    if (bytes + first > movieBytes) return kVexaTextCorruptHeader;
    bytes = inFile;
    mv.frameBufferCut = 1;
  }
  bytes += 1024;
  mv.frameBufferBytes = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  w.Add(&mv.frameBuffer, bytes);
  uint32_t ringTotal = 0;
  void* ring = w.Commit(ringBytes, &ringTotal);
  if (!ring) return kTextOutOfMemory;
  mv.ring = static_cast<uint8_t*>(ring);
  mv.memoryUsed += ringTotal;
  in->ops.SetBuffer(in, ring, ringBytes, streamEnd, w.readSpeed);
  return nullptr;
}

// The movie in memory (an image, or preloaded), or the ring and the
// frame buffer.
const char* PlaceMovieData(OpenWork& w) {
  VexaMovie& mv = *w.movie;
  const uint32_t firstOffset = VexaFrameOffset(mv.frameIndex, 0);
  const uint64_t movieBytes = static_cast<uint64_t>(mv.sizeField) + 8;
  const uint32_t streamEnd =
      movieBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(movieBytes);
  if (w.fromMemory) {
    // No file: operations that read nothing stand in its input's slots.
    VexaFileInputNone(&mv.fileInput);
    mv.fromImage = 1;
    mv.memoryData = w.image + (firstOffset < w.imageBytes ? firstOffset : w.imageBytes);
    mv.memoryBytes = firstOffset < w.imageBytes ? w.imageBytes - firstOffset : 0;
    return nullptr;
  }
  VexaFileInput* in = &mv.fileInput;
  // A ring larger than the movie holds nothing more: ask for at most that.
  uint64_t wanted = mv.readBufferSize;
  if (wanted > movieBytes) wanted = movieBytes;
  if (wanted > w.available) wanted = w.available;
  const uint32_t answer = in->ops.BufferSize(in, static_cast<uint32_t>(wanted));
  if (answer >= 9ull * (mv.sizeField / 10)) mv.flags |= kVexaOpenPreload;
  if (mv.flags & kVexaOpenPreload) return Preload(w, firstOffset, movieBytes, streamEnd);
  return MakeRing(w, answer, streamEnd, movieBytes);
}

// The movie's buffers start cleared, and frame 1 is read. The sound
// output records start cleared too: an output that is never opened has no
// operations and no ring. False when frame 1 is not wholly in the source (or
// larger than the frame buffer): such a movie has nothing to play.
bool ReadFirstFrame(VexaMovie& mv, uint32_t openStart) {
  std::memset(mv.changedBlockMap, 0, static_cast<size_t>(mv.blockCount) + 16);
  const uint32_t outputRecords = g_vexaOneShot.trackCount ? g_vexaOneShot.trackCount : 1;
  std::memset(mv.soundOutputs, 0,
              static_cast<size_t>(VexaSoundOutputRecordBytes()) * outputRecords);
  if (mv.frameBuffer) std::memset(mv.frameBuffer, 0, mv.frameBufferBytes);
  mv.frameData = mv.memoryData ? mv.memoryData : mv.frameBuffer;
  mv.rectCount = -1;
  mv.currentFrame = -1;
  mv.twoFrameTimes = mv.rateNumerator == 0
                         ? 2000
                         : static_cast<uint32_t>(2000ull * mv.rateDenominator / mv.rateNumerator);
  mv.videoOn = 1;
  const bool whole = VexaMovieReadFrame(&mv, 1);
  mv.openMs = QELTimerRead() - openStart;
  return whole;
}

// With sound outputs, the sound is on and, unless the first output
// feeds itself, the movie's sound job goes on the sound service thread.
void StartSoundService(VexaMovie& mv) {
  if (!mv.selectedCount) return;
  mv.soundOn = 1;
  if (VexaMovieSoundServicesItself(&mv)) return;
  if (!g_vexaSoundThread && (g_vexaSoundThread = VexaServiceThreadCreate(kVexaSoundRate)))
    VexaServiceThreadStart(g_vexaSoundThread);
  if (g_vexaSoundThread)
    VexaServiceJobAdd(&mv.soundJob, g_vexaSoundThread, VexaMovieSoundNeed, VexaMovieSoundService);
}

// The file input's lock operations, put in place before the read-ahead job
// can run on its thread, then that job on the read-ahead service thread.
void StartReadAhead(VexaMovie& mv) {
  if (mv.memoryData) return;
  VexaFileInputInstallLocks(&mv.fileInput);
  if (mv.flags & kVexaOpenNoReadThread) return;
  if (!g_vexaReadAheadThread &&
      (g_vexaReadAheadThread = VexaServiceThreadCreate(kVexaReadAheadRate)))
    VexaServiceThreadStart(g_vexaReadAheadThread);
  if (g_vexaReadAheadThread)
    VexaServiceJobAdd(&mv.fileInput.readAheadJob, g_vexaReadAheadThread, VexaFileInputNeed,
                      VexaFileInputService);
}

// The first fill of the ring.
void FillRing(VexaMovie& mv, uint32_t flags) {
  if (mv.memoryData || (flags & kVexaOpenNoInitialFill)) return;
  VexaFileInput* in = &mv.fileInput;
  while (in->ops.BackgroundRead(in) != 0) {
  }
}

}  // namespace

VexaMovie* VexaMovieOpenSource(const void* source, uint64_t imageBytes, uint32_t flags) {
  // The track list is one-shot: without the flag it goes back to track 0.
  if (!(flags & kVexaOpenOneShotTracks)) VexaResetOneShotTracks();
  OpenWork w;
  std::memset(&w.m, 0, sizeof(w.m));
  const uint32_t openStart = QELTimerRead();
  VexaSetErrorText("");
  w.flags = flags;
  w.fromMemory = (flags & kVexaOpenMemory) != 0;
  w.imageBytes = w.fromMemory ? imageBytes : 0;

  uint8_t headerBytes[kVexaHeaderBytes];
  bool headerRead = false;
  if (!ReadMovieHeader(w, source, headerBytes, &headerRead)) return nullptr;
  // The header from its bytes, checked (a short read or a bad field fails).
  VexaFileHeader& h = w.header;
  std::memset(&h, 0, sizeof(h));
  if (headerRead) VexaHeaderFromBytes(headerBytes, &h);
  if (const char* text = VexaHeaderCheck(h, headerRead)) return Fail(w, text);
  // An image given without its length is bounded by the size its header gives.
  if (w.fromMemory && w.imageBytes == ~uint64_t{0}) w.imageBytes = h.size + 8ull;
  if (w.fromMemory) w.available = w.imageBytes;

  TakeHeaderFields(w);
  if (!AllocateMovie(w)) return Fail(w, kTextOutOfMemory);
  VexaMovie& mv = *w.movie;
  if (const char* text = ReadTables(w)) return Fail(w, text);
  if (const char* text = VexaTrackTablesCheck(h, mv.trackMaxDecoded, mv.trackFlags))
    return Fail(w, text);
  if (!ScanIndex(mv)) return Fail(w, kVexaTextBadFrameSizes);
  ChooseReadBuffer(w);
  if (const char* text = PlaceMovieData(w)) return Fail(w, text);
  if (!ReadFirstFrame(mv, openStart)) {
    // Larger than a frame buffer sized by the header: the index is bad.
    const bool tooLarge = !mv.memoryData && !mv.frameBufferCut &&
                          VexaFrameSize(mv.frameIndex, 0) > mv.frameBufferBytes;
    return Fail(w, tooLarge          ? kVexaTextBadFrameSizes
                   : mv.damagedFrame ? kVexaTextFirstFrameDamaged
                                     : kVexaTextFirstFrameCut);
  }
  // The planes are sized by the header's picture: they are made only once
  // frame 1 is known to lie in the file, so a header alone asks for nothing.
  const char* noPlanes = nullptr;
  if (!(mv.flags & kVexaOpenNoVideo) && !BuildFramePlanes(w, &noPlanes)) return Fail(w, noPlanes);
  OpenSoundOutputs(mv);
  StartSoundService(mv);
  StartReadAhead(mv);
  FillRing(mv, flags);
  return w.movie;
}

VEXA_EXTERN_C VexaMovie* VEXA_WINAPI VexaMovieOpen(const void* source, uint32_t flags) {
  // An image given here has no length: its header's size bounds it.
  return VexaMovieOpenSource(source, ~uint64_t{0}, flags);
}

VexaMovie* VexaMovieOpenImage(const void* image, uint64_t imageBytes, uint32_t flags) {
  return VexaMovieOpenSource(image, imageBytes, flags | kVexaOpenMemory);
}
