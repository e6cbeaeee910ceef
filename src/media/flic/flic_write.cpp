// The Flic writer: an FLC file with a frame chunk a frame (the smallest of a
// delta, a run-length coding and a copy), a ring frame back to frame 1 at the
// close, and the header patched then.
#include <cstring>
#include <new>
#include <string>

#include "common/memory.h"
#include "media/flic/flic.h"
#include "platform/file_output.h"
#include "utility/qel_file/qel_file.h"

namespace {

using namespace vexa::flic;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

void FreeWriter(QELOFlic* f) {
  utilfree(f->previousFrame);
  utilfree(f->firstFrame);
  utilfree(f->work);
  utilfree(f);
}

bool WriteError(const QELOFlic* f) {
  return f->file->writeError != 0;
}

// The file the writer writes: a temporary of its own beside the output (a
// device is written in place).
bool CreateTemporary(QELOFlic* f) try {
  std::string temporary = f->output;
  if (!plat::FileIsDevice(f->output)) {
    plat::File* made = plat::FileCreateBeside(f->output, &temporary);
    if (!made) return false;
    plat::FileClose(made);
  }
  if (temporary.size() >= sizeof f->temporary) {
    plat::FileDelete(temporary.c_str());
    return false;
  }
  std::memcpy(f->temporary, temporary.c_str(), temporary.size() + 1);
  const bool ours = std::strcmp(f->temporary, f->output) != 0;
  // Removed should the process be interrupted while it is ours.
  if (ours) plat::RemoveOnInterrupt(f->temporary);
  f->file = vexa::qelfile::QELFileCreateWithSharing(f->temporary, 64000, false);
  if (!f->file && ours) {
    plat::FileDelete(f->temporary);
    plat::KeepOnInterrupt(f->temporary);
  }
  return f->file != nullptr;
} catch (const std::bad_alloc&) {
  return false;  // nothing was made
}

}  // namespace

VEXA_EXTERN_C QELOFlic* VEXA_WINAPI QELOFlicCreate(const char* name, uint32_t width,
                                                   uint32_t height, int32_t period) {
  // Odd widths cannot be coded in words; sides the reader refuses are not
  // written either.
  if (!name || (width & 1) || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return nullptr;
  char full[1024];
  const size_t n = std::strlen(name);
  if (n + 5 > sizeof full) return nullptr;
  std::memcpy(full, name, n + 1);
  if (!HasExtension(full)) std::memcpy(full + n, ".flc", 5);
  auto* f = static_cast<QELOFlic*>(utilmalloc(sizeof(QELOFlic)));
  if (!f) return nullptr;
  std::memset(f, 0, sizeof *f);
  f->width = width;
  f->height = height;
  const uint32_t bytes = width * height;
  f->previousFrame = static_cast<uint8_t*>(utilmalloc(bytes));
  f->firstFrame = static_cast<uint8_t*>(utilmalloc(bytes));
  f->work = static_cast<uint8_t*>(utilmalloc(bytes));
  if (!f->previousFrame || !f->firstFrame || !f->work) {
    FreeWriter(f);
    return nullptr;
  }
  std::memset(f->previousFrame, 0, bytes);
  std::memset(f->firstFrame, 0, bytes);
  // The earlier file keeps its bytes until the new one is whole.
  std::memcpy(f->output, full, std::strlen(full) + 1);
  if (!plat::FileMayWrite(full) || !CreateTemporary(f)) {
    FreeWriter(f);
    return nullptr;
  }
  uint8_t h[kHeaderBytes] = {};
  Put16(h + 4, kMagicFlc);
  Put16(h + 8, width);
  Put16(h + 10, height);
  Put16(h + 12, 8);
  Put16(h + 14, 3);
  Put32(h + 16, static_cast<uint32_t>(period < 0 ? period / -100 : period));
  Put32(h + 26, static_cast<uint32_t>(period < 0 ? period : 0));
  const bool classic = width == 320 && height == 200;
  Put16(h + 38, classic ? 6 : 1);
  Put16(h + 40, classic ? 5 : 1);
  Put32(h + 80, kHeaderBytes);
  QELFilePut(f->file, h, kHeaderBytes);
  return f;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELOFlicPutNext(QELOFlic* f, const uint8_t* pixels,
                                                   const uint8_t* palette) {
  if (!f || !f->file || !pixels) return 0;
  if (WriteError(f)) f->error = 1;
  const bool first = f->frameCounter == 0;
  const uint32_t w = f->width, h = f->height, bytes = w * h;

  uint8_t paletteData[kPaletteChunkCapacity];
  uint32_t paletteSize = 0;
  // The first frame carries its whole palette whatever it holds: a reader
  // that starts again at frame 1 takes its colours from there, not from the
  // frame it played last.
  if (palette && (first || std::memcmp(palette, f->previousPalette, 768) != 0)) {
    paletteSize = EncodePalette(f->previousPalette, palette, first, paletteData);
    std::memcpy(f->previousPalette, palette, 768);
  }

  uint16_t videoType = 0;
  const uint8_t* video = nullptr;
  uint32_t videoSize = 0;
  if (first || std::memcmp(pixels, f->previousFrame, bytes) != 0) {
    std::memset(f->work, 0, bytes);
    if (!first) {
      const bool classic = w == 320 && h == 200;
      const uint32_t limit = classic ? 64000 : bytes;
      videoSize = classic ? EncodeDeltaFli(f->previousFrame, pixels, w, h, f->work, limit)
                          : EncodeDeltaFlc(f->previousFrame, pixels, w, h, f->work, limit);
      if (videoSize && videoSize < limit) {
        videoType = classic ? kDeltaFli : kDeltaFlc;
        video = f->work;
      }
    }
    if (!video) {
      videoSize = EncodeByteRun(pixels, w, h, f->work, bytes);
      if (videoSize && videoSize < bytes) {
        videoType = kByteRun;
        video = f->work;
      } else {
        videoType = kFliCopy;
        video = pixels;
        videoSize = bytes;
      }
    }
  }

  const uint32_t paletteChunk = paletteSize ? kChunkHeaderBytes + paletteSize : 0;
  const uint32_t videoChunk = video ? kChunkHeaderBytes + videoSize : 0;
  uint8_t frame[kFrameHeaderBytes] = {};
  Put32(frame, kFrameHeaderBytes + paletteChunk + videoChunk);
  Put16(frame + 4, kFrameType);
  Put16(frame + 6, (paletteChunk ? 1 : 0) + (videoChunk ? 1 : 0));
  QELFilePut(f->file, frame, kFrameHeaderBytes);
  uint8_t chunk[kChunkHeaderBytes];
  if (paletteChunk) {
    Put32(chunk, paletteChunk);
    Put16(chunk + 4, kColor256);
    QELFilePut(f->file, chunk, kChunkHeaderBytes);
    QELFilePut(f->file, paletteData, paletteSize);
  }
  if (videoChunk) {
    Put32(chunk, videoChunk);
    Put16(chunk + 4, videoType);
    QELFilePut(f->file, chunk, kChunkHeaderBytes);
    QELFilePut(f->file, video, videoSize);
  }

  if (first) {
    std::memcpy(f->firstFrame, pixels, bytes);
    if (palette) std::memcpy(f->firstPalette, palette, 768);
    f->frame2Offset = static_cast<uint32_t>(QELFileGetPos(f->file));
  }
  if (f->previousFrame != pixels) std::memcpy(f->previousFrame, pixels, bytes);
  ++f->frameCounter;
  if (WriteError(f)) {
    f->error = 1;
    return 0;
  }
  return 1;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELOFlicClose(QELOFlic* f) {
  if (!f) return 0;
  if (!f->file) {
    FreeWriter(f);
    return 0;
  }
  // The ring frame leads from the last frame back to frame 1 (a first frame
  // without a palette kept the reader's starting palette, all zeros).
  if (f->frameCounter > 0) QELOFlicPutNext(f, f->firstFrame, f->firstPalette);
  const uint64_t size = QELFileGetPos(f->file);
  uint8_t patch[4];
  QELFileSetPos(f->file, 0);
  Put32(patch, static_cast<uint32_t>(size));
  QELFilePut(f->file, patch, 4);
  QELFileSetPos(f->file, 6);
  Put16(patch, f->frameCounter > 0 ? f->frameCounter - 1 : 0);
  QELFilePut(f->file, patch, 2);
  QELFileSetPos(f->file, 84);
  Put32(patch, f->frame2Offset);
  QELFilePut(f->file, patch, 4);
  // A write that failed, the last ones included, is no finished file: 0.
  QELFileFlush(f->file, 1);
  bool written = !WriteError(f);
  QELFileClose(f->file);
  f->file = nullptr;
  if (std::strcmp(f->temporary, f->output) != 0) {
    try {
      written = written && plat::FileReplace(f->temporary, f->output);
    } catch (...) {
      written = false;  // no memory to follow the output's name: the earlier file stays
    }
    if (!written) plat::FileDelete(f->temporary);
    plat::KeepOnInterrupt(f->temporary);
  }
  FreeWriter(f);
  return written ? static_cast<uint32_t>(size) : 0;
}
