// MediaVideoReader: frames of the graph's RGB stream, stepped by time.
#include <algorithm>
#include <cstring>
#include <limits>

#include "common/memory.h"
#include "media/directshow/ds_rules.h"
#include "media/directshow/hr_checker.h"
#include "media/directshow/media_reader.h"
#include "qelutil.h"

namespace vexa::ds {
namespace {

// Reference-time units of 100 ns; also the fallback duration when media time is unsupported, and
// the numerator when the rate comes from AvgTimePerFrame.
constexpr int64_t kOneSecond = 10000000;
constexpr int64_t kTolerance = 5000;  // 0.5 ms
// Bounds checked in ReadConnectedFormat before any frame buffer is sized; 512u << 20 is
// 536,870,912 bytes.
constexpr uint32_t kMaxSide = 32768;
constexpr uint64_t kMaxFrameBytes = 512u << 20;

// The pixel depths a DIB may have; any other depth makes the connected type invalid.
bool ValidBits(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// 0 when the file cannot be opened; the size only feeds the per-frame byte estimate in FetchFrame.
uint64_t FileSizeOf(const char* name) {
  QELFile* f = QELFileOpen(0, name, QELFileModeRead);
  if (!f) return 0;
  uint64_t size = QELFileSize(f);
  QELFileClose(f);
  return size;
}

}  // namespace

MediaVideoReader::~MediaVideoReader() {
  DropFrameCopy();
}

void MediaVideoReader::DropFrameCopy() {
  utilfree(frameCopy);
  frameCopy = nullptr;
  frameCapacity = 0;
}

void MediaVideoReader::Open(const char* fileName) {
  // The connected type exists only once the graph is built, so the format is read after this call.
  BuildGraph(fileName, kMediaTypeVideo, AcceptedVideoTypes());
  ReadConnectedFormat();
  frameCount = 0;
  // Frame-count time format gives the frame count directly; the graph is then switched to media
  // time, so durationCopy is in 100 ns units.
  if (graph_->IsFormatSupported(TimeFormat::kFrame)) {
    graph_->SetTimeFormat(TimeFormat::kFrame);
    int64_t frames = graph_->Duration();
    // A frame-count duration of 0 counts as one frame.
    frameCount = uint32_t(std::clamp<int64_t>(frames, 1, 0xFFFFFFFF));
  }
  if (graph_->IsFormatSupported(TimeFormat::kMediaTime)) {
    graph_->SetTimeFormat(TimeFormat::kMediaTime);
    durationCopy = graph_->Duration();
  } else {
    durationCopy = kOneSecond;
  }
  fileSize = FileSizeOf(fileName);
  hasAudio = FindOutputPin(kMediaTypeAudio);
  ReadFrameRate();
  // Used only when the graph gave no frame count, so the count is derived from the duration and
  // the rate read just above.
  if (!frameCount) frameCount = FramesOfDuration(durationCopy, rateNumerator, rateDenominator);
  // Starting at 0 means the first FetchFrame with t >= 0 does not rewind.
  lastWantedTime = 0;
  RunGraph();
}

void MediaVideoReader::ReadFrameRate() {
  uint32_t numerator = 0, denominator = 0;
  MediaType mpeg;
  if (FindMpegFormat(kMediaTypeVideo, kFormatMPEGVideo, &mpeg) ||
      FindMpegFormat(kMediaTypeVideo, kFormatMPEG2Video, &mpeg)) {
    bool two = mpeg.formatType == kFormatMPEG2Video;
    uint32_t length = FormatU32(mpeg.format, two ? kMpeg2SequenceLength : kMpeg1SequenceLength);
    size_t at = two ? kMpeg2Sequence : kMpeg1Sequence;
    // length >= 8 means the sequence header reaches its eighth byte, whose low four bits are the
    // MPEG frame_rate_code.
    if (length >= 8 && at + 8 <= mpeg.format.size())
      MpegFrameRate(mpeg.format[at + 7] & 15, &numerator, &denominator);
  } else {
    MediaType connected;
    RequireConnectedType(&connected);
    // AvgTimePerFrame is in 100 ns units: 333,667 gives 10,000,000 / 333,667, about 29.97 frames
    // per second.
    int64_t t = FormatS64(connected.format, kVideoInfoAvgTimePerFrame);
    if (t > 0 && t <= 0xFFFFFFFF) numerator = uint32_t(kOneSecond), denominator = uint32_t(t);
  }
  // Any rate left unknown or with a zero term falls back to 30000/1001.
  if (numerator == 0 || denominator == 0) numerator = 30000, denominator = 1001;
  rateNumerator = numerator;
  rateDenominator = denominator;
}

void MediaVideoReader::ReadConnectedFormat() {
  MediaType type;
  RequireConnectedType(&type);
  const std::vector<uint8_t>& f = type.format;
  // At least kVideoInfoPalette bytes are required, so every header field below and the palette
  // subtraction further down stay in range.
  if (!(type.formatType == kFormatVideoInfo) || f.size() < kVideoInfoPalette)
    throw HRChecker(kInvalidMediaType);
  size_t bmi = kVideoInfoBitmapHeader;
  int32_t w = int32_t(FormatU32(f, bmi + kBitmapWidth));
  int32_t h = int32_t(FormatU32(f, bmi + kBitmapHeight));
  uint32_t bitCount = FormatU16(f, bmi + kBitmapBitCount);
  uint32_t sizeImage = FormatU32(f, bmi + kBitmapSizeImage);
  uint32_t clrUsed = FormatU32(f, bmi + kBitmapClrUsed);
  // A negative height marks top-down rows; 0u - uint32_t(h) gives the magnitude even for INT32_MIN
  // (2,147,483,648, then rejected by kMaxSide).
  uint32_t rows = h < 0 ? 0u - uint32_t(h) : uint32_t(h);
  if (w <= 0 || uint32_t(w) > kMaxSide || rows == 0 || rows > kMaxSide || !ValidBits(bitCount))
    throw HRChecker(kInvalidMediaType);
  // A DIB row: whole 32-bit words (the same as (bits x width / 8 + 3) rounded
  // down to 4 whenever the row is whole bytes, and never 0 for narrow pictures).
  uint32_t row = (bitCount * uint32_t(w) + 31) / 32 * 4;
  // Example: 24 bits and width 101 give row (2424 + 31) / 32 * 4 = 304; a sizeImage of 0 gives p =
  // 0, below the 303-byte minimum, so p becomes 304.
  uint32_t p = sizeImage / rows;
  // A stated image size too small for its rows, or far too large, is not
  // trusted: the rows are then packed as a DIB's.
  if (p < (bitCount * uint32_t(w) + 7) / 8 || p > 2 * row + 4) p = row;
  // The product is taken in 64 bits, so it cannot wrap before the comparison.
  if (uint64_t(p) * rows > kMaxFrameBytes) throw HRChecker(kInvalidMediaType);
  connectedWidth = uint32_t(w);
  connectedHeight = rows;
  connectedTopDown = h < 0;
  connectedPitch = p;
  connectedBits = bitCount;
  connectedAlpha = type.subtype == kSubtypeARGB32;
  std::memset(connectedPalette, 0, sizeof connectedPalette);
  if (clrUsed) {
    // Entries are capped by clrUsed, by 256 and by the whole 4-byte entries actually present past
    // the palette offset.
    size_t entries = std::min<size_t>({clrUsed, 256, (f.size() - kVideoInfoPalette) / 4});
    std::memcpy(connectedPalette, f.data() + kVideoInfoPalette, entries * 4);
  } else if (bitCount <= 4) {
    // A gray ramp when no palette is given: for 1 bit, 0 and 255; for 4 bits, i * 255 / 15 steps
    // by 17.
    uint32_t n = 1u << bitCount;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t v = uint8_t(i * 255 / (n - 1));
      connectedPalette[i * 4] = connectedPalette[i * 4 + 1] = connectedPalette[i * 4 + 2] = v;
    }
  }
}

bool MediaVideoReader::TakeSample() {
  Sample s;
  if (!NextSample(&s)) {
    heldData = nullptr;
    heldLength = 0;
    return false;
  }
  // Accumulates over every sample taken during one FetchFrame, which resets it to 0.
  bytesTaken += s.length;
  if (s.typeChanged) {
    // The geometry is reread at once, so the next CopyHeldSample uses the new size, pitch and
    // depth.
    typeChangedNote = 1;
    ReadConnectedFormat();
  }
  heldData = s.data;
  heldLength = s.length;
  return true;
}

// Snapshots the connected geometry into the frame fields, so a later type change does not alter a
// frame already copied.
void MediaVideoReader::CopyHeldSample() {
  width = connectedWidth;
  height = connectedHeight;
  pitch = connectedPitch;
  bits = connectedBits;
  alpha = connectedAlpha;
  std::memcpy(palette, connectedPalette, sizeof palette);
  uint64_t bytes = uint64_t(pitch) * height;
  if (bytes > frameCapacity) {
    // bytes is at most kMaxFrameBytes, so the 32-bit cast keeps it whole; the buffer only grows,
    // and DropFrameCopy alone shrinks it.
    auto* grown = static_cast<uint8_t*>(utilmalloc(uint32_t(bytes)));
    if (!grown) throw HRChecker(kOutOfMemory);
    utilfree(frameCopy);
    frameCopy = grown;
    frameCapacity = uint32_t(bytes);
  }
  // Never more than the sample holds; the rest of the frame is cleared.
  uint32_t have = uint32_t(std::min<uint64_t>(heldLength, bytes));
  if (!connectedTopDown) {
    std::memcpy(frameCopy, heldData, have);
    std::memset(frameCopy + have, 0, size_t(bytes - have));
  } else {
    // Top-down rows are stored bottom row first, as every other frame.
    for (uint32_t y = 0; y < height; ++y) {
      // With height 3, source row 0 lands at stored row 2, and source row 2 at stored row 0.
      uint8_t* to = frameCopy + size_t(height - 1 - y) * pitch;
      uint64_t from = uint64_t(y) * pitch;
      // Rows past the sample's data copy 0 bytes and are cleared whole.
      uint32_t n = from >= have ? 0 : uint32_t(std::min<uint64_t>(pitch, have - from));
      if (n) std::memcpy(to, heldData + from, n);
      std::memset(to + n, 0, pitch - n);
    }
  }
}

uint32_t MediaVideoReader::FetchFrame(int64_t t) {
  uint32_t result = 0;
  bytesTaken = 0;
  if (t < lastWantedTime) {
    // Time 0, or a graph that cannot seek, goes back by rewinding instead of seeking.
    if (t != 0 && seekable_)
      SeekTo(t);
    else
      Rewind();
    // The old copy is dropped so that the loop below does not stop on a frame taken before the
    // seek.
    DropFrameCopy();
    heldData = nullptr;
    heldLength = 0;
    // The wait ends at the first sample or at the end of the stream.
    if (TakeSample()) result = 1;
  }
  lastWantedTime = t;
  // A request past the duration is treated as the duration itself.
  t = std::min(t, durationCopy);
  for (;;) {
    // Stops once sampleStart_ lies more than kTolerance after t: at t = 400,000, a value of
    // 406,000 stops, while 404,000 is copied too.
    if (frameCopy && t < sampleStart_ && sampleStart_ - t > kTolerance) {
      // The byte count reported is the file's average per frame, e.g. 10,000,000 bytes over 250
      // frames gives 40,000; max with 1 avoids division by zero.
      bytesTaken = uint32_t(fileSize / std::max<uint32_t>(frameCount, 1));
      return result;
    }
    if (heldData) CopyHeldSample();
    if (!TakeSample()) {
      // Later calls keep the last frame.
      sampleStart_ = std::numeric_limits<int64_t>::max();
      return result;
    }
    // A result of 1 means at least one new sample was taken during this call.
    result = 1;
  }
}

}  // namespace vexa::ds
