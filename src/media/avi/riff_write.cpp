// Writing an AVI 1.0 file. Chunks go into the 'movi' list at a fixed place
// as they come; the header list, the index and the sizes are written when the
// file's last reference goes (Finish), so streams may be made at any time.
#include <algorithm>
#include <cstring>
#include <new>

#include "media/avi/riff.h"

namespace vexa::avi::riff {
namespace {

// The 'movi' code's offset: idx1 offsets count from it.
constexpr uint64_t kMoviCode = kWriterMoviList + 8;
// An AVI 1.0 file stays below 4 GiB (its RIFF size is 32 bits).
constexpr uint64_t kMaxFileBytes = 0xFFFFFFF0ull;

// Any failed seek or short write sets writeFailed, so Finish later refuses to patch the headers of
// a file with a gap or torn chunk in it.
bool WriteAt(RiffFile* f, uint64_t offset, const void* data, uint32_t len) {
  uint32_t written = 0;
  if (!plat::FileSeek(f->handle, static_cast<int64_t>(offset)) ||
      !plat::FileWrite(f->handle, data, len, &written) || written != len) {
    f->writeFailed = true;
    return false;
  }
  return true;
}

// Appends one chunk at writePosition and records its idx1 entry; on any failure writePosition and
// the index stay unchanged.
bool WriteChunk(RiffFile* f, uint32_t id, const void* data, uint32_t size, uint32_t flags) {
  // The payload is padded to an even length, so a 5-byte chunk moves the position by 8 + 5 + 1 =
  // 14 bytes.
  const uint64_t after = f->writePosition + 8 + size + (size & 1);
  // Room for the index of everything written and this chunk's entry.
  if (after + 8 + (f->index.size() + 1) * 16 > kMaxFileBytes) return false;
  uint8_t head[8];
  Put32(head, id);
  Put32(head + 4, size);
  const uint8_t pad = 0;
  if (!WriteAt(f, f->writePosition, head, 8) ||
      (size && !WriteAt(f, f->writePosition + 8, data, size)) ||
      ((size & 1) && !WriteAt(f, f->writePosition + 8 + size, &pad, 1)))
    return false;
  // Offsets are relative to the 'movi' code, so a chunk that starts right after that code gets
  // offset 4.
  f->index.push_back(
      RiffFile::IndexEntry{id, flags, static_cast<uint32_t>(f->writePosition - kMoviCode), size});
  f->writePosition = after;
  return true;
}

void Append(std::vector<uint8_t>& out, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  Put32(b, v);
  Append(out, b, 4);
}
void Append16(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[2];
  Put16(b, v);
  Append(out, b, 2);
}

// Estimates a stream's data rate for the avih maximum. Fixed-size samples use sampleSize (4 bytes
// at rate 44100, scale 1 gives 176400). Otherwise the largest chunk stands in for one sample, so
// each video frame counts as its biggest frame.
uint32_t BytesPerSecond(const RiffStreamData& s) {
  if (s.info.scale == 0) return 0;
  // Widening to 64 bits before multiplying keeps the product from wrapping; the quotient is then
  // clamped to 32 bits.
  const uint64_t perSample = s.info.sampleSize ? s.info.sampleSize : s.largestChunk;
  return static_cast<uint32_t>(
      std::min<uint64_t>(perSample * s.info.rate / s.info.scale, UINT32_MAX));
}

// The 'hdrl' list, whole.
std::vector<uint8_t> BuildHeader(const RiffFile* f) {
  const RiffStreamData* video = nullptr;
  uint64_t maxBytes = 0;
  uint32_t largest = 0;
  for (const RiffStreamData& s : f->streams) {
    // Only the first video stream supplies the frame period, frame count and picture size in the
    // main header.
    if (!video && s.info.type == kStreamTypeVideo) video = &s;
    maxBytes += BytesPerSecond(s);
    largest = std::max(largest, s.largestChunk);
  }
  std::vector<uint8_t> h;
  Append32(h, kList);
  Append32(h, 0);  // patched below
  Append32(h, kHdrl);
  Append32(h, kAvih);
  Append32(h, 56);
  // Microseconds per frame: scale 1 and rate 25 give 1000000 / 25 = 40000; a zero rate writes 0
  // instead of dividing by it.
  Append32(h, video && video->info.rate
                  ? static_cast<uint32_t>(static_cast<uint64_t>(video->info.scale) * 1000000 /
                                          video->info.rate)
                  : 0);
  Append32(h, static_cast<uint32_t>(std::min<uint64_t>(maxBytes, UINT32_MAX)));
  Append32(h, 0);
  Append32(h, kAvihHasIndex | kAvihIsInterleaved);
  Append32(h, video ? video->info.length : 0);
  Append32(h, 0);
  Append32(h, static_cast<uint32_t>(f->streams.size()));
  Append32(h, largest);
  Append32(h, video ? static_cast<uint32_t>(video->info.frame.right - video->info.frame.left) : 0);
  Append32(h, video ? static_cast<uint32_t>(video->info.frame.bottom - video->info.frame.top) : 0);
  for (int r = 0; r < 4; ++r) Append32(h, 0);
  for (const RiffStreamData& s : f->streams) {
    const size_t list = h.size();
    Append32(h, kList);
    Append32(h, 0);
    Append32(h, kStrl);
    const AviStreamInfo& i = s.info;
    Append32(h, kStrh);
    Append32(h, 56);
    Append32(h, i.type);
    Append32(h, i.handler);
    Append32(h, i.flags);
    Append16(h, i.priority);
    Append16(h, i.language);
    Append32(h, i.initialFrames);
    Append32(h, i.scale);
    Append32(h, i.rate);
    Append32(h, i.start);
    Append32(h, i.length);
    // The buffer size is never below the largest chunk actually written, whatever the caller
    // suggested.
    Append32(h, std::max(i.suggestedBufferSize, s.largestChunk));
    Append32(h, i.quality);
    Append32(h, i.sampleSize);
    Append16(h, static_cast<uint16_t>(i.frame.left));
    Append16(h, static_cast<uint16_t>(i.frame.top));
    Append16(h, static_cast<uint16_t>(i.frame.right));
    Append16(h, static_cast<uint16_t>(i.frame.bottom));
    Append32(h, kStrf);
    Append32(h, static_cast<uint32_t>(s.format.size()));
    Append(h, s.format.data(), s.format.size());
    // Odd-length format data is padded to an even length, but the strf size still records the
    // unpadded length.
    if (s.format.size() & 1) h.push_back(0);
    // The name is bounded by the field size, so an unterminated name is cut rather than overrun.
    const size_t nameLength = strnlen(i.name, sizeof i.name - 1);
    if (nameLength) {
      Append32(h, kStrn);
      Append32(h, static_cast<uint32_t>(nameLength + 1));
      Append(h, i.name, nameLength);
      h.push_back(0);
      if ((nameLength + 1) & 1) h.push_back(0);
    }
    // Each strl size is patched once its contents are known: the list's bytes after its 8-byte
    // header.
    Put32(h.data() + list + 4, static_cast<uint32_t>(h.size() - list - 8));
  }
  Put32(h.data() + 4, static_cast<uint32_t>(h.size() - 8));
  return h;
}

// Whether the header list, with a JUNK chunk after it, fits before 'movi'.
bool HeaderFits(const RiffFile* f) {
  // The header's size depends only on the stream count, format sizes and names, never on lengths
  // or rates. So a layout that passes here still fits when Finish rebuilds it.
  return 12 + BuildHeader(f).size() + 8 <= kWriterMoviList;
}

}  // namespace

AviStream* CreateStream(RiffFile* f, const AviStreamInfo* info) {
  if (!f->writing || f->streams.size() >= kMaxStreams) return nullptr;
  RiffStreamData s;
  s.info = *info;
  // Lengths start at zero because Write counts samples (and dropped frames) into this field.
  s.info.length = 0;
  s.info.name[sizeof s.info.name - 1] = 0;
  f->streams.push_back(std::move(s));
  // The stream is added first so that HeaderFits measures the header with it, then removed again
  // if the header would overrun 'movi'.
  if (!HeaderFits(f)) {
    f->streams.pop_back();
    return nullptr;
  }
  auto* stream = new (std::nothrow) RiffStream;
  if (!stream) {
    f->streams.pop_back();
    return nullptr;
  }
  stream->backend = Backend();
  stream->file = f;
  stream->number = static_cast<uint32_t>(f->streams.size() - 1);
  // Each stream holds a reference on its file, so the file cannot be finished while a stream
  // remains.
  AddRef(f);
  return stream;
}

bool SetFormat(RiffStream* stream, int32_t, const void* format, int32_t size) {
  RiffFile* f = stream->file;
  if (!f->writing || size <= 0 || static_cast<uint32_t>(size) > kMaxFormat) return false;
  RiffStreamData& s = f->streams[stream->number];
  const uint8_t* p = static_cast<const uint8_t*>(format);
  // The first format fixes the strf contents and size for good. Later calls only compare against
  // currentFormat and may emit palette-change chunks.
  if (!s.formatSet) {
    s.format.assign(p, p + size);
    if (!HeaderFits(f)) {
      s.format.clear();
      return false;
    }
    s.currentFormat = s.format;
    s.formatSet = true;
    return true;
  }
  std::vector<uint8_t>& now = s.currentFormat;
  if (now.size() == static_cast<size_t>(size) && std::memcmp(now.data(), p, size) == 0) return true;
  // Only a video palette may change: same header, same size.
  if (s.info.type != kStreamTypeVideo || now.size() != static_cast<size_t>(size) ||
      now.size() < sizeof(AviBitmapHeader) || std::memcmp(now.data(), p, sizeof(AviBitmapHeader)))
    return false;
  AviBitmapHeader h;
  std::memcpy(&h, p, sizeof h);
  const uint32_t entries = DibPaletteEntries(h, static_cast<uint32_t>(size));
  // The data must be exactly the bitmap header followed by the palette, four bytes per entry.
  if (entries == 0 || h.size + entries * 4 != static_cast<uint32_t>(size)) return false;
  const uint8_t* oldPalette = now.data() + h.size;
  const uint8_t* newPalette = p + h.size;
  // The changed entries are narrowed to one span: if entries 3 and 7 differ, first is 3 and count
  // is 5, giving a chunk of 4 + 20 = 24 bytes.
  uint32_t first = entries, last = 0;
  for (uint32_t e = 0; e < entries; ++e) {
    if (std::memcmp(oldPalette + e * 4, newPalette + e * 4, 4) != 0) {
      first = std::min(first, e);
      last = e;
    }
  }
  // The palettes differ only outside the compared four-byte entries, so nothing needs writing and
  // the new format is just remembered.
  if (first == entries) {  // only the reserved bytes differ
    now.assign(p, p + size);
    return true;
  }
  const uint32_t count = last - first + 1;
  std::vector<uint8_t> change(4 + count * 4);
  change[0] = static_cast<uint8_t>(first);
  // A count of 256 does not fit in the byte and is stored as 0; bytes 2 and 3 stay zero.
  change[1] = static_cast<uint8_t>(count == 256 ? 0 : count);
  for (uint32_t e = 0; e < count; ++e) {
    const uint8_t* bgr = newPalette + (first + e) * 4;
    uint8_t* q = change.data() + 4 + e * 4;
    // Palette entries are stored blue, green, red; the change chunk reverses them to red, green,
    // blue with a zero fourth byte.
    q[0] = bgr[2];
    q[1] = bgr[1];
    q[2] = bgr[0];
    q[3] = 0;
  }
  if (!WriteChunk(f, ChunkId(stream->number, 'p', 'c'), change.data(),
                  static_cast<uint32_t>(change.size()), kIndexNoTime))
    return false;
  // The stream header is marked as having palette changes, so the flag ends up in strh when Finish
  // builds the header.
  s.info.flags |= kStreamPaletteChanges;
  ++s.info.formatChangeCount;
  now.assign(p, p + size);
  return true;
}

bool Write(RiffStream* stream, int32_t start, int32_t samples, const void* buffer, int32_t bytes,
           uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten) {
  RiffFile* f = stream->file;
  RiffStreamData& s = f->streams[stream->number];
  if (!f->writing || !s.formatSet || samples < 0 || bytes < 0) return false;
  const bool video = s.info.type == kStreamTypeVideo;
  const uint32_t id = ChunkId(stream->number, video ? 'd' : 'w', 'b');
  if (video) {
    // Video frames must come in order; a start before the current length (a rewrite) is rejected.
    if (start < 0 || static_cast<uint32_t>(start) < s.info.length) return false;
    // Frames skipped by the caller become empty (dropped) frames.
    while (s.info.length < static_cast<uint32_t>(start)) {
      if (!WriteChunk(f, id, nullptr, 0, 0)) return false;
      ++s.info.length;
    }
    // An empty sample count still advances video by one frame.
    if (samples == 0) samples = 1;
  }
  // Every audio chunk is indexed as a key frame; video chunks only when the caller flags them.
  const uint32_t indexFlags = video ? (flags & kAviKeyFrame ? kIndexKeyFrame : 0) : kIndexKeyFrame;
  if (!WriteChunk(f, id, buffer, static_cast<uint32_t>(bytes), indexFlags)) return false;
  s.info.length += static_cast<uint32_t>(samples);
  s.largestChunk = std::max(s.largestChunk, static_cast<uint32_t>(bytes));
  *samplesWritten = samples;
  *bytesWritten = bytes;
  return true;
}

bool Finish(RiffFile* f) {
  // Once any write has failed, nothing is patched, so a broken file never gets headers describing
  // it as complete.
  if (f->writeFailed) return false;
  const uint64_t indexAt = f->writePosition;
  const uint64_t indexBytes = 8 + uint64_t{f->index.size()} * 16;
  // The index goes out in blocks of a fixed buffer: however long the file,
  // finishing it asks for no memory of its size.
  uint8_t block[4096];
  Put32(block, kIdx1);
  Put32(block + 4, static_cast<uint32_t>(f->index.size() * 16));
  uint32_t used = 8;
  uint64_t at = indexAt;
  for (const RiffFile::IndexEntry& e : f->index) {
    // The first block holds 255 entries after the 8-byte idx1 header; later blocks hold 256
    // entries each.
    if (used + 16 > sizeof block) {
      if (!WriteAt(f, at, block, used)) return false;
      at += used;
      used = 0;
    }
    Put32(block + used, e.id);
    Put32(block + used + 4, e.flags);
    Put32(block + used + 8, e.offset);
    Put32(block + used + 12, e.size);
    used += 16;
  }
  if (!WriteAt(f, at, block, used)) return false;
  const uint64_t end = indexAt + indexBytes;
  uint8_t movi[12];
  Put32(movi, kList);
  // The movi list size covers its 'movi' code and every chunk, up to where the index starts.
  Put32(movi + 4, static_cast<uint32_t>(indexAt - kWriterMoviList - 8));
  Put32(movi + 8, kMovi);
  const std::vector<uint8_t> header = BuildHeader(f);
  const uint64_t junkAt = 12 + header.size();
  uint8_t junk[8];
  Put32(junk, kJunk);
  // JUNK fills the space between the rebuilt header and the fixed 'movi' offset. HeaderFits kept
  // this gap at least 8 bytes, so the subtraction cannot go negative.
  Put32(junk + 4, static_cast<uint32_t>(kWriterMoviList - junkAt - 8));
  std::vector<uint8_t> filler(kWriterMoviList - junkAt - 8, 0);
  uint8_t riff[12];
  Put32(riff, kRiff);
  Put32(riff + 4, static_cast<uint32_t>(end - 8));
  Put32(riff + 8, kAvi);
  // The index and all chunks are on disk before the sizes and headers that describe them are
  // written; the flush comes last.
  return WriteAt(f, kWriterMoviList, movi, 12) && WriteAt(f, 0, riff, 12) &&
         WriteAt(f, 12, header.data(), static_cast<uint32_t>(header.size())) &&
         WriteAt(f, junkAt, junk, 8) &&
         (filler.empty() ||
          WriteAt(f, junkAt + 8, filler.data(), static_cast<uint32_t>(filler.size()))) &&
         plat::FileFlush(f->handle);
}

}  // namespace vexa::avi::riff
