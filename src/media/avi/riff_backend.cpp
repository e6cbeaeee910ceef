// The RIFF back-end's operation table: opens, stream information, sample
// reads, the frame decompressor for uncompressed pictures, and the writing
// calls of riff_write.cpp.
#include <algorithm>
#include <cstring>
#include <new>

#include "media/avi/riff.h"
#include "platform/heap.h"

namespace vexa::avi::riff {
namespace {

RiffFile* AsFile(AviFile* f) {
  return static_cast<RiffFile*>(f);
}
RiffStream* AsStream(AviStream* s) {
  return static_cast<RiffStream*>(s);
}
// A pass-through stream reads and writes its plain stream.
RiffStream* Target(AviStream* s) {
  // Follows the plain links to the last stream, which has none. A stream made by
  // MakeCompressedStream therefore reads, writes and reports through the file's own stream, whose
  // number indexes file->streams.
  RiffStream* r = AsStream(s);
  while (r->plain) r = r->plain;
  return r;
}
RiffStreamData& Data(RiffStream* s) {
  return s->file->streams[s->number];
}

// A step that failed for want of memory says so (see plat::NoteOutOfMemory):
// the file may be a good AVI all the same.
template <typename T>
T* Starved() {
  plat::NoteOutOfMemory();
  return nullptr;
}

void Init() {}

AviFile* FileOpen(const char* name, AviOpenMode mode) {
  auto* f = new (std::nothrow) RiffFile;
  if (!f) return Starved<AviFile>();
  f->backend = Backend();
  try {
    // A file opened for writing is not parsed. A file opened for reading is returned only when
    // ReadFile accepts it as a RIFF AVI; anything else falls through to the cleanup below.
    if (mode == kAviOpenCreateWrite) {
      f->handle = plat::FileOpen(name, plat::kFileRead | plat::kFileWrite, plat::FileShare::kNone,
                                 plat::FileMode::kCreateAlways);
      f->writing = true;
      f->writePosition = kWriterMoviList + 12;
      if (f->handle) return f;
    } else {
      f->handle = plat::FileOpen(name, plat::kFileRead, plat::FileShare::kRead,
                                 plat::FileMode::kOpenExisting);
      if (f->handle && ReadFile(f)) return f;
    }
  } catch (...) {  // out of memory for a file's lists
    plat::NoteOutOfMemory();
  }
  // Reached when the open failed, ReadFile returned false, or the lists ran out of memory. The
  // handle may be null here, and the caller gets null with nothing to release.
  if (f->handle) plat::FileClose(f->handle);
  delete f;
  return nullptr;
}

bool FileInfo(AviFile* file, AviFileInfo* info) {
  RiffFile* f = AsFile(file);
  std::memset(info, 0, sizeof *info);
  info->streams = static_cast<uint32_t>(f->streams.size());
  info->width = f->width;
  info->height = f->height;
  // Frames per second is rate over scale: microSecPerFrame 40000 gives 1000000 / 40000 = 25.
  info->scale = f->microSecPerFrame;
  info->rate = 1000000;
  for (const RiffStreamData& s : f->streams) {
    if (s.info.type != kStreamTypeVideo) continue;
    // While writing, the size comes from the video stream's frame rectangle rather than the header
    // fields read from a file.
    if (f->writing) {
      info->width = static_cast<uint32_t>(s.info.frame.right - s.info.frame.left);
      info->height = static_cast<uint32_t>(s.info.frame.bottom - s.info.frame.top);
    }
    info->length = s.info.length;
    // Only the first video stream counts. If the main header gave no frame time, it is derived
    // from that stream: scale 1 and rate 25 give 1 * 1000000 / 25 = 40000 microseconds.
    if (info->scale == 0 && s.info.rate)
      info->scale =
          static_cast<uint32_t>(static_cast<uint64_t>(s.info.scale) * 1000000 / s.info.rate);
    break;
  }
  std::memcpy(info->fileType, "AVI", 4);
  return true;
}

AviStream* FileCreateStream(AviFile* file, const AviStreamInfo* info) {
  try {
    // An exception from CreateStream becomes a null stream.
    return CreateStream(AsFile(file), info);
  } catch (...) {
    return nullptr;
  }
}

bool FileRelease(AviFile* file) {
  return Release(AsFile(file));
}

AviStream* StreamOpenFromFile(const char* name, uint32_t type, uint32_t number) {
  // FileOpen's reference is handed to StreamOf, which always releases it; a stream it makes holds
  // its own reference, so a failed lookup closes the file.
  RiffFile* f = AsFile(FileOpen(name, kAviOpenRead));
  return f ? StreamOf(f, type, number) : nullptr;
}

bool StreamInfo(AviStream* stream, AviStreamInfo* info) {
  *info = Data(Target(stream)).info;
  return true;
}

bool StreamReadFormat(AviStream* stream, int32_t position, void* format, int32_t* size) {
  RiffStream* s = Target(stream);
  const RiffStreamData& d = Data(s);
  try {
    const std::vector<uint8_t> now =
        s->file->writing ? d.currentFormat
                         : FormatAt(s->file, d, static_cast<int64_t>(position) - d.info.start);
    // A null buffer asks only for the size.
    if (!format) {
      *size = static_cast<int32_t>(now.size());
      return true;
    }
    // At most *size bytes are copied, so a 1064-byte format into a 40-byte buffer gives its first
    // 40. A negative *size copies nothing and reports 0.
    const int32_t n = std::min<int32_t>(*size, static_cast<int32_t>(now.size()));
    if (n > 0) std::memcpy(format, now.data(), n);
    *size = std::max(n, 0);
    return true;
  } catch (...) {
    return false;
  }
}

// The data chunk holding sound sample i (chunks are in sample order).
const Chunk* SoundChunk(const RiffStreamData& d, uint64_t i, size_t* from) {
  // Scans forward from *from and skips palette chunks. A data chunk covers samples firstSample to
  // firstSample + size / block - 1: with a block of 4, a 400-byte chunk at sample 100 covers 100
  // to 199. *from is left on the match so the next call resumes there.
  for (size_t c = *from; c < d.chunks.size(); ++c) {
    const Chunk& k = d.chunks[c];
    if (k.kind != ChunkKind::kData) continue;
    if (i < k.firstSample + static_cast<uint64_t>(k.size / d.block)) {
      *from = c;
      return &k;
    }
  }
  return nullptr;
}

size_t FirstChunkAtOrAfter(const RiffStreamData& d, uint64_t sample) {
  // Binary search over chunk starts (they rise through the list).
  size_t lo = 0, hi = d.chunks.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    // Finds the last chunk whose firstSample is at or before sample. For starts 0, 100, 200 and
    // sample 150, lo ends at 2 and chunk 1 is returned; before every chunk, 0 is returned.
    if (d.chunks[mid].firstSample <= sample)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo ? lo - 1 : 0;
}

bool StreamRead(AviStream* stream, int32_t start, int32_t samples, void* buffer, int32_t bufferSize,
                int32_t* bytes, int32_t* samplesRead) {
  RiffStream* s = Target(stream);
  if (s->file->writing) return false;
  RiffStreamData& d = Data(s);
  // Positions from callers count from the stream's start; the chunks count from 0.
  const int64_t i = static_cast<int64_t>(start) - d.info.start;
  if (i < 0) return false;
  *bytes = *samplesRead = 0;
  if (i >= d.info.length) return true;  // past the end: nothing
  // A video read returns exactly one frame whatever samples asks for. A null buffer reports its
  // size.
  if (d.info.type != kStreamTypeAudio) {
    if (static_cast<uint64_t>(i) >= d.frames.size()) return true;  // past a break: nothing
    // A failed CheckChunk may have rebuilt d.frames from a walk of movi. The bound is therefore
    // tested again, and the frame at i, possibly a different chunk now, is checked once more; a
    // second failure means the frame lies past the break.
    if (buffer && !CheckChunk(s->file, d, d.frames[static_cast<size_t>(i)]) &&
        (static_cast<uint64_t>(i) >= d.frames.size() ||
         !CheckChunk(s->file, d, d.frames[static_cast<size_t>(i)])))
      return true;  // the file breaks before this frame
    const Chunk& k = d.chunks[d.frames[static_cast<size_t>(i)]];
    if (buffer) {
      // A buffer too small for the whole frame fails; it is not filled in part.
      if (bufferSize < 0 || k.size > static_cast<uint32_t>(bufferSize)) return false;
      if (k.size && !ReadAt(s->file, k.offset, buffer, k.size)) return false;
    }
    *bytes = static_cast<int32_t>(k.size);
    *samplesRead = 1;
    return true;
  }
  // The count is the smallest of the samples left, the samples asked for (a negative count sets no
  // limit), whole blocks fitting in the buffer, and what fits an int32 byte count. Block 4, length
  // 1000, i 900, samples 500 and bufferSize 202 give min(100, 500, 50) = 50 samples, or 200 bytes.
  uint64_t want = d.info.length - static_cast<uint64_t>(i);
  if (samples >= 0) want = std::min<uint64_t>(want, static_cast<uint64_t>(samples));
  if (buffer)
    want = std::min<uint64_t>(want, static_cast<uint64_t>(std::max(bufferSize, 0)) / d.block);
  want = std::min<uint64_t>(want, INT32_MAX / d.block);
  if (!buffer) {
    *bytes = static_cast<int32_t>(want * d.block);
    *samplesRead = static_cast<int32_t>(want);
    return true;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint64_t at = static_cast<uint64_t>(i), done = 0;
  size_t from = FirstChunkAtOrAfter(d, at);
  while (done < want) {
    const Chunk* k = SoundChunk(d, at, &from);
    if (!k) break;
    // A failed check may have replaced every chunk with those found in movi, so the search
    // restarts from the current sample.
    if (!CheckChunk(s->file, d, from)) {  // the chunks were made again: look again
      from = FirstChunkAtOrAfter(d, at);
      continue;
    }
    const uint64_t inChunk = at - k->firstSample;
    // A read stops at the end of the chunk; the loop then moves on to the next data chunk.
    const uint64_t n = std::min<uint64_t>(want - done, k->size / d.block - inChunk);
    // A read that fails ends the loop, but the samples already read are still reported and the
    // call succeeds.
    if (!ReadAt(s->file, k->offset + inChunk * d.block, out + done * d.block,
                static_cast<uint32_t>(n * d.block)))
      break;
    done += n;
    at += n;
  }
  *bytes = static_cast<int32_t>(done * d.block);
  *samplesRead = static_cast<int32_t>(done);
  return true;
}

bool StreamBroken(AviStream* stream, AviStreamBreak* at) {
  const RiffStreamData& d = Data(Target(stream));
  // wholeSamples and breakFrame are set where the streams are finished, and breakDamaged where the
  // movi walk stopped.
  if (!d.broken) return false;
  *at = AviStreamBreak{d.wholeSamples, d.breakFrame, Target(stream)->file->breakDamaged};
  return true;
}

// Only uncompressed video with a computable image size can be shown. The reference is taken on the
// stream given, not its target, so that GetFrameClose releases the same one.
AviGetFrame* GetFrameOpen(AviStream* stream) {
  RiffStream* s = AsStream(stream);
  RiffStream* t = Target(stream);
  const RiffStreamData& d = Data(t);
  if (t->file->writing || d.info.type != kStreamTypeVideo ||
      d.format.size() < sizeof(AviBitmapHeader))
    return nullptr;
  AviBitmapHeader h;
  std::memcpy(&h, d.format.data(), sizeof h);
  // No codecs here; and a picture larger than the whole file cannot be in it.
  const uint64_t image = DibImageBytes(h);
  if (h.size < sizeof h || image == 0 || image > t->file->fileSize) return nullptr;
  auto* g = new (std::nothrow) RiffGetFrame;
  if (!g) return Starved<AviGetFrame>();
  g->backend = Backend();
  g->stream = s;
  ++s->references;
  return g;
}

const void* GetFrame(AviGetFrame* getFrame, int32_t position) {
  auto* g = static_cast<RiffGetFrame*>(getFrame);
  RiffStream* s = Target(g->stream);
  RiffStreamData& d = Data(s);
  const int64_t i = static_cast<int64_t>(position) - d.info.start;
  // i must be inside both the header length and the frames actually found, which may be fewer.
  if (i < 0 || i >= d.info.length || static_cast<uint64_t>(i) >= d.frames.size()) return nullptr;
  // The chunk header the index named, checked as the frame is first read
  // (the list may be made again from movi, which may end before it).
  int64_t f = i;
  while (f >= 0 && d.chunks[d.frames[static_cast<size_t>(f)]].size == 0) --f;
  // As in StreamRead, a failed check may rebuild the frame list from movi, so the bound and the
  // walk back are done again on the new list.
  if (f >= 0 && !CheckChunk(s->file, d, d.frames[static_cast<size_t>(f)])) {
    if (static_cast<uint64_t>(i) >= d.frames.size()) return nullptr;
    f = i;
    while (f >= 0 && d.chunks[d.frames[static_cast<size_t>(f)]].size == 0) --f;
    if (f >= 0 && !CheckChunk(s->file, d, d.frames[static_cast<size_t>(f)])) return nullptr;
  }
  try {
    const std::vector<uint8_t> format = FormatAt(s->file, d, i);
    AviBitmapHeader h;
    std::memcpy(&h, format.data(), sizeof h);
    const uint64_t image = DibImageBytes(h);
    const uint32_t fileEntries = DibPaletteEntries(h, static_cast<uint32_t>(format.size()));
    // The output always carries the full palette for 8 bits or fewer. An 8-bit format with 16
    // colours copies those 16, leaves 240 zero entries, and reports clrUsed 256.
    const uint32_t entries = h.bitCount <= 8 ? 1u << h.bitCount : 0;
    const uint32_t rows = static_cast<uint32_t>(h.height < 0 ? -h.height : h.height);
    // The stride of one row, rounded to 4 bytes by DibImageBytes.
    const uint32_t row = static_cast<uint32_t>(image / rows);
    // The buffer is zero-filled, so a stream whose frames so far are all empty shows all-zero
    // pixels.
    g->dib.assign(sizeof h + entries * 4 + image, 0);
    AviBitmapHeader out = h;
    out.size = sizeof h;
    // The output is always bottom-up with a positive height, whatever the source order.
    out.height = static_cast<int32_t>(rows);
    out.imageSize = static_cast<uint32_t>(image);
    out.clrUsed = entries;
    out.clrImportant = 0;
    std::memcpy(g->dib.data(), &out, sizeof out);
    if (fileEntries) std::memcpy(g->dib.data() + sizeof h, format.data() + h.size, fileEntries * 4);
    // An empty chunk is a dropped frame: the last frame with pixels shows.
    if (f < 0) return g->dib.data();
    const Chunk& k = d.chunks[d.frames[static_cast<size_t>(f)]];
    if (k.size < image) return nullptr;
    uint8_t* pixels = g->dib.data() + sizeof h + entries * 4;
    // A positive height is already bottom-up and is read straight in. A top-down frame goes
    // through g->chunk with its rows reversed: with 3 rows, source row 0 lands in output row 2.
    if (h.height > 0) {
      if (!ReadAt(s->file, k.offset, pixels, static_cast<uint32_t>(image))) return nullptr;
    } else {
      g->chunk.resize(image);
      if (!ReadAt(s->file, k.offset, g->chunk.data(), static_cast<uint32_t>(image))) return nullptr;
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(pixels + static_cast<size_t>(rows - 1 - r) * row,
                    g->chunk.data() + static_cast<size_t>(r) * row, row);
    }
    // The pointer is into g->dib, which the next GetFrame on this object refills.
    return g->dib.data();
  } catch (...) {
    return Starved<const void>();
  }
}

// Declared ahead so that GetFrameClose can release the reference GetFrameOpen took.
bool StreamRelease(AviStream* stream);

void GetFrameClose(AviGetFrame* getFrame) {
  auto* g = static_cast<RiffGetFrame*>(getFrame);
  StreamRelease(g->stream);
  delete g;
}

bool StreamSetFormat(AviStream* stream, int32_t position, const void* format, int32_t size) {
  try {
    // Format and sample writes go to the target stream; an exception from them becomes false.
    return SetFormat(Target(stream), position, format, size);
  } catch (...) {
    return false;
  }
}

bool StreamWrite(AviStream* stream, int32_t start, int32_t samples, const void* buffer,
                 int32_t bytes, uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten) {
  try {
    return Write(Target(stream), start, samples, buffer, bytes, flags, samplesWritten,
                 bytesWritten);
  } catch (...) {
    return false;
  }
}

AviStream* MakeCompressedStream(AviStream* plain, const AviCompressOptions* options) {
  // No compressors here: only "uncompressed" can be made.
  if (options->handler != 0 && options->handler != kHandlerUncompressed &&
      options->handler != FourCC('d', 'i', 'b', ' '))
    return nullptr;
  RiffStream* p = AsStream(plain);
  if (!p->file->writing) return nullptr;
  auto* s = new (std::nothrow) RiffStream;
  if (!s) return nullptr;
  s->backend = Backend();
  s->file = p->file;
  s->number = p->number;
  // The wrapper writes through p and holds a reference on both it and the file. StreamRelease
  // drops both when the wrapper goes.
  s->plain = p;
  ++p->references;
  AddRef(p->file);
  return s;
}

bool StreamRelease(AviStream* stream) {
  RiffStream* s = AsStream(stream);
  // Only the last release deletes the stream. The plain stream and the file are released after it,
  // each holding its own file reference, and the result is false if either one's finish failed.
  if (--s->references) return true;
  RiffFile* f = s->file;
  RiffStream* plain = s->plain;
  delete s;
  const bool plainFinished = !plain || StreamRelease(plain);
  return Release(f) && plainFinished;
}

// Entries are positional, so their order must follow the fields of AviBackend.
constexpr AviBackend kRiffBackend = {
    "RIFF",
    Init,
    FileOpen,
    FileInfo,
    FileCreateStream,
    FileRelease,
    StreamOpenFromFile,
    StreamInfo,
    StreamReadFormat,
    StreamRead,
    StreamBroken,
    GetFrameOpen,
    GetFrame,
    GetFrameClose,
    StreamSetFormat,
    StreamWrite,
    MakeCompressedStream,
    StreamRelease,
};

}  // namespace

const AviBackend* Backend() {
  return &kRiffBackend;
}

AviStream* StreamOf(RiffFile* f, uint32_t type, uint32_t number) {
  RiffStream* found = nullptr;
  uint32_t seen = 0;
  // number counts only streams of the given type. For video, audio, audio and number 1 of audio, i
  // is 2. The first match ends the search, and an unusable header gives no stream.
  for (uint32_t i = 0; i < f->streams.size(); ++i) {
    const AviStreamInfo& info = f->streams[i].info;
    if (info.type != type || seen++ != number) continue;
    if (!AviStreamInfoUsable(info)) break;
    found = new (std::nothrow) RiffStream;
    if (!found) {
      plat::NoteOutOfMemory();
      break;
    }
    found->backend = Backend();
    found->file = f;
    found->number = i;
    AddRef(f);
    break;
  }
  // The caller's reference is always dropped, so with no stream found the file closes here.
  Release(f);
  return found;
}

RiffFile* OpenForPlatformChoice(const char* name, bool* platformMay) {
  *platformMay = true;
  auto* f = new (std::nothrow) RiffFile;
  if (!f) return nullptr;
  f->backend = Backend();
  f->handle =
      plat::FileOpen(name, plat::kFileRead, plat::FileShare::kRead, plat::FileMode::kOpenExisting);
  if (!f->handle) {
    delete f;
    return nullptr;
  }
  bool read = false, noMemory = false;
  try {
    read = ReadFile(f);
  } catch (...) {  // out of memory for the lists: the platform may try
    noMemory = true;
  }
  *platformMay = PlatformMayReadFile(f, read, noMemory);
  // The open file is returned only when our reader is to read it; otherwise it is closed and null
  // returned.
  if (!*platformMay && read) return f;
  plat::FileClose(f->handle);
  delete f;
  return nullptr;
}

void AddRef(RiffFile* f) {
  ++f->references;
}

bool Release(RiffFile* f) {
  // The last release finishes a written file, closes the handle and deletes the file even when
  // finishing failed or threw. The result reports whether finishing succeeded.
  if (--f->references) return true;
  bool finished = true;
  if (f->writing) {
    try {
      finished = Finish(f);
    } catch (...) {
      finished = false;
    }
  }
  plat::FileClose(f->handle);
  delete f;
  return finished;
}

}  // namespace vexa::avi::riff

namespace vexa::avi {
const AviBackend* AviRiffBackend() {
  return riff::Backend();
}
}  // namespace vexa::avi
