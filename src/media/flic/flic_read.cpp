// The Flic reader: open with the period rules, frame by frame decoding with
// the wrap back to frame 1, and positioning.
#include <cstring>

#include "common/memory.h"
#include "media/flic/flic.h"

namespace {

using namespace vexa::flic;

// Reads a little-endian 32-bit value; the top byte is widened to uint32_t before its shift so that
// bit 31 does not land in a signed int.
uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Reads a little-endian 16-bit value, so the result is always 0 to 65535.
uint32_t Le16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

// Joins name and extension in a 1024-byte buffer and opens the result for reading; a joined name
// that does not fit returns nullptr and no file is opened.
QELFile* OpenNamed(const char* name, const char* extension) {
  char full[1024];
  const size_t n = std::strlen(name);
  // The >= leaves room for the terminator: 1019 + 4 = 1023 fits, 1020 + 4 = 1024 is refused.
  if (n + std::strlen(extension) >= sizeof full) return nullptr;
  std::memcpy(full, name, n);
  std::strcpy(full + n, extension);
  return QELFileOpen(4096, full, QELFileModeRead);
}

// Period and limits from the header; false when the file is refused.
bool ReadHeader(QELFlic* f, const uint8_t* h) {
  // Header fields by byte offset: size 0, type 4, frame count 6, width 8, height 10, speed 16.
  const uint32_t magic = Le16(h + 4);
  const uint32_t speed = Le32(h + 16);
  f->fileSize = Le32(h);
  f->frames = Le16(h + 6);
  f->width = Le16(h + 8);
  f->height = Le16(h + 10);
  // Both kinds are bounded, so rows x pitch always fits the caller's buffer
  // arithmetic; an empty picture is no animation.
  if (f->width == 0 || f->height == 0 || f->width > kMaxSide || f->height > kMaxSide) return false;
  // Both kinds store the period negated, in hundred-thousandths of a second: FLI speed 5 gives
  // 500000 / 70 = 7142, so period -7142.
  if (magic == kMagicFli) {
    // Seventieths of a second; a speed of 0 would give a period of 0.
    const int64_t period = static_cast<int64_t>(speed) * 100000 / 70;
    // The 64-bit product cannot overflow, but a speed whose period passes INT32_MAX is refused
    // rather than truncated.
    if (speed == 0 || period > INT32_MAX) return false;
    f->period = static_cast<int32_t>(-period);
    // FLI frames start right after the header.
    f->firstFrameOffset = kHeaderBytes;
  } else if (magic == kMagicFlc) {
    // An FLC whose 16-bit field at offset 12 is not 8 is refused; the writer stores 8 there.
    if (Le16(h + 12) != 8) return false;
    // A speed of 0 or above 30000 ms falls back to 200 ms; speed 40 gives period -4000.
    const uint32_t ms = speed == 0 || speed > 30000 ? 200 : speed;
    f->period = -100 * static_cast<int32_t>(ms);
    // A negative field at offset 26 whose magnitude / 100 equals the speed replaces the period
    // with a finer one: speed 33, field -3333, gives 3333 / 100 = 33, so the period is -3333.
    const int32_t creator = static_cast<int32_t>(Le32(h + 26));
    if (creator < 0 && static_cast<uint32_t>(-(static_cast<int64_t>(creator)) / 100) == speed)
      f->period = creator;
    // The FLC's first frame offset comes from offset 80 of the header.
    f->firstFrameOffset = Le32(h + 80);
  } else {
    return false;
  }
  // Pitch and row count are rounded up to multiples of 4: width 321 gives pitch 324, height 201
  // gives 204 rows.
  f->pitch = (f->width + 3) & ~3u;
  f->rows = (f->height + 3) & ~3u;
  return true;
}

// Zeroes the padding columns between width and pitch on each row, then every padding row below
// height; the buffer must hold rows x pitch bytes.
void ClearMargins(const QELFlic* f, uint8_t* buffer) {
  if (f->pitch > f->width)
    for (uint32_t y = 0; y < f->height; ++y)
      std::memset(buffer + static_cast<size_t>(y) * f->pitch + f->width, 0, f->pitch - f->width);
  const size_t body = static_cast<size_t>(f->height) * f->pitch;
  std::memset(buffer + body, 0, static_cast<size_t>(f->rows) * f->pitch - body);
}

// Puts the file at the first frame with the counter at 0, so the next QELFlicGetNext clears the
// buffer and decodes frame 1.
void Rewind(QELFlic* f) {
  QELFileSetPos(f->file, f->firstFrameOffset);
  f->frameCounter = 0;
}

}  // namespace

// Peeks at whether the next frame lies wholly inside the file, skipping one prefix chunk, and
// restores the file position before returning so no frame is consumed.
vexa::flic::FlicNextFrame vexa::flic::QELFlicNextFrameState(QELFlic* f) {
  if (!f || !f->file) return FlicNextFrame::kCut;
  if (f->frameCounter >= f->frames)  // wraps to frame 1, read before
    return f->frames > 0 ? FlicNextFrame::kWhole : FlicNextFrame::kCut;
  const uint64_t start = QELFileGetPos(f->file), end = QELFileSize(f->file);
  uint64_t at = start;
  FlicNextFrame state = FlicNextFrame::kCut;
  for (int chunk = 0; chunk < 2; ++chunk) {
    uint8_t h[kFrameHeaderBytes];
    QELFileSetPos(f->file, at);
    if (QELFileGet(f->file, h, kFrameHeaderBytes) != kFrameHeaderBytes) break;
    // A size smaller than the frame header cannot be a frame.
    if (Le32(h) < kFrameHeaderBytes) {
      state = FlicNextFrame::kDamaged;
      break;
    }
    if (chunk == 0 && Le16(h + 4) == kPrefixType) {
      at += Le32(h);
      continue;
    }
    // A short header read or a frame reaching past the end leaves kCut.
    if (at + Le32(h) <= end) state = FlicNextFrame::kWhole;
    break;
  }
  QELFileSetPos(f->file, start);
  return state;
}

// A name with an extension is opened as given; one without tries ".flc" first, then ".fli".
VEXA_EXTERN_C QELFlic* VEXA_WINAPI QELFlicOpen(const char* name) {
  if (!name) return nullptr;
  // The record is zeroed so that the palette and the counters start at 0.
  auto* f = static_cast<QELFlic*>(utilmalloc(sizeof(QELFlic)));
  if (!f) return nullptr;
  std::memset(f, 0, sizeof *f);
  if (HasExtension(name)) {
    f->file = QELFileOpen(4096, name, QELFileModeRead);
  } else {
    f->file = OpenNamed(name, ".flc");
    if (!f->file) f->file = OpenNamed(name, ".fli");
  }
  uint8_t h[kHeaderBytes];
  // Any failure here closes the file and frees the record, so the caller gets either nullptr or a
  // record positioned at frame 1.
  if (!f->file || QELFileGet(f->file, h, kHeaderBytes) != kHeaderBytes || !ReadHeader(f, h)) {
    if (f->file) QELFileClose(f->file);
    utilfree(f);
    return nullptr;
  }
  Rewind(f);
  return f;
}

// Returns 0 when no frame was taken, 2 when DecodeFrameChunks reports true, and 1 for any other
// frame taken; buffer must hold QELFlicFrameBytes(f) bytes.
VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFlicGetNext(QELFlic* f, uint8_t* buffer) {
  if (!f || !f->file || !buffer) return 0;
  // After the last frame the reader starts again at frame 1, which is then decoded onto a cleared
  // buffer.
  if (f->frameCounter >= f->frames) Rewind(f);
  if (f->frameCounter == 0) std::memset(buffer, 0, QELFlicFrameBytes(f));
  const uint64_t frameStart = QELFileGetPos(f->file);
  uint8_t h[kFrameHeaderBytes];
  if (QELFileGet(f->file, h, kFrameHeaderBytes) != kFrameHeaderBytes) return 0;
  // A prefix chunk (settings of the program that made the file) is no frame.
  if (Le16(h + 4) == kPrefixType) {
    // A prefix size below the frame header skips nothing past the header.
    const uint64_t next =
        QELFileGetPos(f->file) + (Le32(h) > kFrameHeaderBytes ? Le32(h) - kFrameHeaderBytes : 0);
    QELFileSetPos(f->file, next);
    if (QELFileGet(f->file, h, kFrameHeaderBytes) != kFrameHeaderBytes) return 0;
  }
  const uint32_t size = Le32(h);
  // A frame with no data still counts, returns 1 and leaves the buffer unchanged.
  const uint32_t data = size > kFrameHeaderBytes ? size - kFrameHeaderBytes : 0;
  f->lastFrameSize = data;
  uint32_t result = 1;
  if (data) {
    // Only data the file holds is read (and only then allocated).
    const uint64_t at = QELFileGetPos(f->file), end = QELFileSize(f->file);
    uint8_t* chunk =
        at <= end && data <= end - at ? static_cast<uint8_t*>(utilmalloc(data)) : nullptr;
    if (chunk && QELFileGet(f->file, chunk, data) == data) {
      if (DecodeFrameChunks(f, chunk, data, Le16(h + 6), buffer)) result = 2;
    } else if (!chunk && at <= end && data <= end - at) {
      // No memory for data the file holds: nothing is read, and the same
      // frame comes again on the next call.
      QELFileSetPos(f->file, frameStart);
      return 0;
    } else if (!chunk) {
      // Data reaching past the end is skipped to the end; the frame still counts, and the next
      // call then fails its header read.
      QELFileSetPos(f->file, at + data < end ? at + data : end);
    }
    utilfree(chunk);
  }
  // The padding is zeroed again only after the first frame of each pass.
  if (++f->frameCounter == 1) ClearMargins(f, buffer);
  return result;
}

// The target is clamped to the frame count. Since the counter must be below the target to go
// forward, the reader rewinds and decodes from frame 1 whenever the target is not ahead: with 10
// frames at counter 4, target 7 reads 3 frames but target 4 reads 4. Target 0 only rewinds and
// returns 1.
VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFlicGoto(QELFlic* f, uint32_t frame, uint8_t* buffer) {
  if (!f || !f->file) return 0;
  const uint32_t target = frame < f->frames ? frame : f->frames;
  if (f->frameCounter >= target) Rewind(f);
  uint32_t result = 1;
  while (f->frameCounter < target) {
    const uint32_t r = QELFlicGetNext(f, buffer);
    if (r == 0) return 0;
    // Any frame returning 2 makes the whole move return 2.
    if (r == 2) result = 2;
  }
  return result;
}

// The pointer refers to the record's own storage and is valid only until QELFlicClose.
VEXA_EXTERN_C uint8_t* VEXA_WINAPI QELFlicGetPalette(QELFlic* f) {
  return f ? f->palette : nullptr;
}

VEXA_EXTERN_C const char* VEXA_WINAPI QELFlicGetName(QELFlic* f, char* destination) {
  if (!f || !f->file) return nullptr;
  return QELFileGetName(f->file, destination);
}

VEXA_EXTERN_C void VEXA_WINAPI QELFlicClose(QELFlic* f) {
  if (!f) return;
  // The file is closed before the record holding its pointer is freed.
  if (f->file) QELFileClose(f->file);
  utilfree(f);
}
