// Reading an AVI 1.0 file: the header list, the streams' formats and the
// chunk list (from idx1 when each of its entries names its chunk, or from a
// walk of movi, which stops where a chunk is cut short or damaged: that is
// where the file breaks). Every size from the file is checked against the
// file before use.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/avi/riff.h"
#include "media/avi/rle_frame.h"
#include "platform/heap.h"

namespace vexa::avi::riff {
namespace {

struct Span {
  const uint8_t* p;
  uint32_t n;
};

void ParseStreamList(RiffFile* f, Span list) {
  if (f->streams.size() >= kMaxStreams) return;
  RiffStreamData s;
  bool haveHeader = false;
  for (uint32_t at = 0; at + 8 <= list.n;) {
    const uint32_t id = Le32(list.p + at), size = Le32(list.p + at + 4);
    if (size > list.n - at - 8) break;
    const uint8_t* body = list.p + at + 8;
    if (id == kStrh && size >= 48) {
      AviStreamInfo& i = s.info;
      i.type = Le32(body);
      i.handler = Le32(body + 4);
      i.flags = Le32(body + 8);
      i.priority = Le16(body + 12);
      i.language = Le16(body + 14);
      i.initialFrames = Le32(body + 16);
      i.scale = Le32(body + 20);
      i.rate = Le32(body + 24);
      i.start = Le32(body + 28);
      i.length = Le32(body + 32);
      i.suggestedBufferSize = Le32(body + 36);
      i.quality = Le32(body + 40);
      i.sampleSize = Le32(body + 44);
      if (size >= 56) {
        i.frame.left = static_cast<int16_t>(Le16(body + 48));
        i.frame.top = static_cast<int16_t>(Le16(body + 50));
        i.frame.right = static_cast<int16_t>(Le16(body + 52));
        i.frame.bottom = static_cast<int16_t>(Le16(body + 54));
      }
      haveHeader = true;
    } else if (id == kStrf && size <= kMaxFormat) {
      s.format.assign(body, body + size);
    } else if (id == kIndx && size >= 24 && Le16(body) == 4 && body[3] == 0) {
      // An index of indexes: entries of an offset (64 bits), a size and a
      // duration.
      const uint32_t n = std::min<uint32_t>(Le32(body + 4), (size - 24) / 16);
      for (uint32_t e = 0; e < n; ++e) {
        const uint8_t* q = body + 24 + e * 16;
        s.superIndex.emplace_back(Le32(q) | static_cast<uint64_t>(Le32(q + 4)) << 32, Le32(q + 8));
      }
    } else if (id == kStrn) {
      const uint32_t n = std::min<uint32_t>(size, sizeof s.info.name - 1);
      std::memcpy(s.info.name, body, n);
      s.info.name[n] = 0;
    }
    at += 8 + size + (size & 1);
  }
  // A stream without its header still takes its number, so the chunk ids of
  // the streams after it stay right; it is never opened.
  if (!haveHeader) s.info = AviStreamInfo{};
  f->streams.push_back(std::move(s));
}

void ParseHeaderList(RiffFile* f, Span list) {
  for (uint32_t at = 0; at + 8 <= list.n;) {
    const uint32_t id = Le32(list.p + at), size = Le32(list.p + at + 4);
    if (size > list.n - at - 8) break;
    const uint8_t* body = list.p + at + 8;
    if (id == kAvih && size >= 40) {
      f->microSecPerFrame = Le32(body);
      f->avihFlags = Le32(body + 12);
      f->avihFrames = Le32(body + 16);
      f->avihStreams = Le32(body + 24);
      f->width = Le32(body + 32);
      f->height = Le32(body + 36);
    } else if (id == kList && size >= 4 && Le32(body) == kStrl) {
      ParseStreamList(f, Span{body + 4, size - 4});
    }
    at += 8 + size + (size & 1);
  }
}

// Inlined: it runs once an index entry.
[[gnu::always_inline]] inline void AddChunk(RiffFile* f, uint32_t id, uint64_t dataOffset,
                                            uint32_t size, bool checked) {
  uint32_t number, type;
  if (!ChunkStream(id, &number, &type) || number >= f->streams.size()) return;
  if (dataOffset > f->fileSize || size > f->fileSize - dataOffset) return;
  RiffStreamData& s = f->streams[number];
  const ChunkKind kind = type == TwoCC('p', 'c') ? ChunkKind::kPalette : ChunkKind::kData;
  s.chunks.push_back(Chunk{dataOffset, size, 0, kind, checked, static_cast<uint16_t>(type)});
}

// Chunk ids are four printable characters: anything else (zeros where a
// download stops, say) is damage.
bool Printable(uint32_t id) {
  for (int i = 0; i < 4; ++i, id >>= 8)
    if ((id & 0xFF) < 0x20 || (id & 0xFF) > 0x7E) return false;
  return true;
}

void Break(RiffFile* f, uint64_t at, bool damaged) {
  f->breakAt = at;
  f->breakDamaged = damaged;
}

// Walks movi from pos to its end, taking every chunk, and stops at the first
// one that is cut short by the end of the file or damaged.
void ScanMovi(RiffFile* f, uint64_t pos, uint64_t end) {
  uint8_t h[8];
  while (pos + 8 <= end) {
    if (pos + 8 > f->fileSize || !ReadAt(f, pos, h, 8)) return Break(f, pos, false);
    const uint32_t id = Le32(h), size = Le32(h + 4);
    if (!Printable(id)) return Break(f, pos, true);
    if (id == kList) {  // 'rec ' groups: step inside
      if (size < 4) return Break(f, pos, true);
      if (pos + 12 > f->fileSize) return Break(f, pos, false);
      pos += 12;
      continue;
    }
    const uint64_t next = pos + 8 + size;
    if (next > f->fileSize) return Break(f, pos, false);
    if (next > end) return Break(f, pos, true);  // past the end of its list
    if (id != kJunk) AddChunk(f, id, pos + 8, size, true);
    pos = next + (size & 1);
  }
}

// Every movi list, the first and those of the further RIFFs, walked in
// file order up to where the file breaks.
void ScanAllMovi(RiffFile* f) {
  ScanMovi(f, f->moviCode + 4, f->moviEnd);
  for (const auto& m : f->extraMovi)
    if (!f->breakAt) ScanMovi(f, m.first + 4, m.second);
}

// True when the chunk at offset (its header) has the id and size an index
// entry gives it, and lies in movi and in the file.
bool ChunkAt(RiffFile* f, uint64_t at, uint32_t id, uint32_t size, uint64_t moviCode,
             uint64_t moviEnd) {
  uint8_t h[8];
  return at >= moviCode + 4 && at + 8 + size <= std::min(moviEnd, f->fileSize) &&
         ReadAt(f, at, h, 8) && Le32(h) == id && Le32(h + 4) == size;
}

// True when a list lies at offset in movi; size is the list's own.
bool ListAt(RiffFile* f, uint64_t at, uint32_t size, uint64_t moviCode, uint64_t moviEnd) {
  uint8_t h[8];
  return at >= moviCode + 4 && at + 8 + size <= std::min(moviEnd, f->fileSize) &&
         ReadAt(f, at, h, 8) && Le32(h) == kList;
}

// idx1 offsets count from the 'movi' code (usual) or from the file start.
// The first entry (and the last) are looked up in the file to tell which;
// every entry must lie inside movi and the file, which is arithmetic; the
// chunk header an entry names is checked when that chunk is read
// (CheckChunk), so the open reads the index and no frame. False when the
// index cannot be used: movi is walked instead (as it is for an index the
// file's end cuts short, whose missing entries may name chunks anywhere,
// the index being in no particular order).
bool ReadIndex(RiffFile* f, uint64_t index, uint32_t entries, uint64_t moviCode, uint64_t moviEnd) {
  if (entries == 0) return false;
  const uint64_t lowest = moviCode + 4, highest = std::min(moviEnd, f->fileSize);
  // Whether an entry names what lies at its offset from base; a 'rec '
  // list's entry has "LIST" or the list's type for an id, and the list flag.
  auto names = [&](uint64_t base, const uint8_t* p) {
    const uint32_t id = Le32(p), flags = Le32(p + 4), size = Le32(p + 12);
    const uint64_t at = base + Le32(p + 8);
    return id == kList || (flags & kIndexList) ? ListAt(f, at, size, moviCode, moviEnd)
                                               : ChunkAt(f, at, id, size, moviCode, moviEnd);
  };
  uint8_t first[16];
  if (!ReadAt(f, index, first, 16)) return false;
  uint64_t base = moviCode;
  if (!names(base, first)) {
    base = 0;
    if (!names(base, first)) {
      f->indexMismatch = true;
      return false;
    }
  }
  std::vector<uint8_t> block;
  constexpr uint32_t kEntriesABlock = 4096;
  // Entries in file order name chunks that follow one another (a list's
  // entry its header): where one does not start where the one before it
  // ends (a JUNK chunk between them, an index in another order, a size
  // that is wrong), both are looked up in the file.
  uint8_t last[16] = {}, previous[16] = {};
  const uint8_t *previousEntry = previous, *lastEntry = last;
  uint64_t expected = 0;
  bool previousChecked = true;
  for (uint32_t done = 0; done < entries;) {
    const uint32_t n = std::min(entries - done, kEntriesABlock);
    block.resize(static_cast<size_t>(n) * 16);
    if (!ReadAt(f, index + static_cast<uint64_t>(done) * 16, block.data(), n * 16)) return false;
    for (uint32_t e = 0; e < n; ++e) {
      const uint8_t* p = block.data() + e * 16;
      const uint32_t id = Le32(p), size = Le32(p + 12);
      const uint64_t at = base + Le32(p + 8);
      if (at < lowest || at + 8 + size > highest) {
        f->indexMismatch = true;
        return false;
      }
      bool checked = done + e == 0;
      if (!checked && at != expected) {
        if ((!previousChecked && !names(base, previousEntry)) || !names(base, p)) {
          f->indexMismatch = true;
          return false;
        }
        checked = true;
      }
      const bool list = id == kList || (Le32(p + 4) & kIndexList);
      expected = list ? at + 12 : at + 8 + size + (size & 1);
      previousEntry = p;
      previousChecked = checked;
      if (list) continue;
      AddChunk(f, id, at + 8, size, checked);
      lastEntry = p;
    }
    // The next block goes where this one was: its last entries are kept.
    std::memcpy(previous, previousEntry, 16);
    previousEntry = previous;
    if (lastEntry != last) std::memcpy(last, lastEntry, 16);
    lastEntry = last;
    done += n;
  }
  // The last chunk is where a download that stopped early (zeros from there
  // on, the index kept) shows first.
  if (Le32(last) != 0 && !names(base, last)) {
    f->indexMismatch = true;
    return false;
  }
  return true;
}

// Frame and sample numbering, lengths and the palette change list. A video
// stream of a file that breaks keeps the length its header claims (the
// frames after the break do not read); a whole file's stream the frames it
// holds.
void FinishStream(RiffFile* f, RiffStreamData& s) {
  if (s.info.type == kStreamTypeVideo) {
    uint32_t frames = 0;
    for (uint32_t c = 0; c < s.chunks.size(); ++c) {
      Chunk& k = s.chunks[c];
      k.firstSample = frames;
      if (k.kind == ChunkKind::kData) {
        s.frames.push_back(c);
        ++frames;
        if (s.info.sampleSize && k.size != s.info.sampleSize) f->headerMismatch = true;
      }
    }
    if (s.info.length > frames && !f->breakAt) f->headerMismatch = true;
    // Positions are 32-bit: the stream ends within their range.
    const uint32_t room = INT32_MAX - std::min<uint32_t>(s.info.start, INT32_MAX);
    s.info.length = std::min(s.info.length, f->breakAt ? room : std::min(room, frames));
    if (frames < s.info.length) {
      s.broken = true;
      s.wholeSamples = frames;
      s.breakFrame = frames + 1;
    }
    if (s.format.size() >= sizeof(AviBitmapHeader) && s.info.frame.right <= s.info.frame.left) {
      AviBitmapHeader h;
      std::memcpy(&h, s.format.data(), sizeof h);
      // (A height of -2^31 has no positive counterpart.)
      const int32_t rows = h.height >= 0 ? h.height : h.height == INT32_MIN ? INT32_MAX : -h.height;
      s.info.frame = AviRect{0, 0, h.width, rows};
    }
  } else if (s.info.type == kStreamTypeAudio) {
    s.block = s.format.size() >= 14 ? Le16(s.format.data() + 12) : 0;
    if (s.block == 0) s.block = s.info.sampleSize;
    if (s.block == 0) {
      s.info.length = 0;
      return;
    }
    uint64_t samples = 0;
    uint32_t dataChunks = 0;
    for (Chunk& k : s.chunks) {
      k.firstSample = static_cast<uint32_t>(std::min<uint64_t>(samples, UINT32_MAX));
      if (k.kind == ChunkKind::kData) {
        samples += k.size / s.block;
        ++dataChunks;
      }
    }
    samples = std::min<uint64_t>(samples, UINT32_MAX);
    // The sound of a file that breaks: some writers count writes in the
    // header, so only a header that gives exactly the sound found says it
    // is all there.
    if (f->breakAt && s.info.length && samples != s.info.length) {
      s.broken = true;
      s.wholeSamples = static_cast<uint32_t>(samples);
      s.breakFrame = dataChunks + 1;
    }
    // The length is the sound the file holds (some writers count writes in
    // the header); a header length of 0 still marks an empty stream.
    s.totalSamples = samples;
    if (s.info.length) s.info.length = static_cast<uint32_t>(samples);
    if (s.info.sampleSize == 0) s.info.sampleSize = s.block;
  }
}

// The video frame in which a sound stream's break lies, from its time: the
// first video stream's frame at the first sample after the break.
void SoundBreakFrames(RiffFile* f) {
  const RiffStreamData* video = nullptr;
  for (const RiffStreamData& s : f->streams)
    if (s.info.type == kStreamTypeVideo && AviStreamInfoUsable(s.info)) {
      video = &s;
      break;
    }
  if (!video) return;
  for (RiffStreamData& s : f->streams) {
    if (s.info.type != kStreamTypeAudio || !s.broken || s.info.rate == 0) continue;
    const double seconds = static_cast<double>(s.wholeSamples) * s.info.scale / s.info.rate;
    const double frame = seconds * video->info.rate / video->info.scale;
    const double last = std::max<double>(video->info.length, 1);
    s.breakFrame = static_cast<uint32_t>(std::min(std::floor(frame) + 1, last));
  }
}

// Whether a video stream's format is a bitmap header that lies inside it
// and, for an uncompressed picture, one this reader knows, which every frame
// that is not empty holds.
bool VideoFormatPossible(const RiffStreamData& s) {
  if (s.format.size() < sizeof(AviBitmapHeader)) return false;
  AviBitmapHeader h;
  std::memcpy(&h, s.format.data(), sizeof h);
  if (h.size < sizeof h || h.size > s.format.size()) return false;
  if (h.compression != 0) return true;  // a codec's: the platform knows
  const uint64_t image = DibImageBytes(h);
  if (image == 0) return false;
  for (const Chunk& k : s.chunks)
    if (k.kind == ChunkKind::kData && k.size != 0 && k.size < image) return false;
  return true;
}

// Whether the headers agree with themselves and with the frames: the main
// header counts the stream lists there are, every stream has a scale and a
// rate, and a video stream's format is possible.
bool HeadersPossible(const RiffFile* f) {
  if (f->avihStreams != f->streams.size()) return false;
  for (const RiffStreamData& s : f->streams) {
    if (s.info.scale == 0 || s.info.rate == 0) return false;
    if (s.info.type == kStreamTypeVideo && !VideoFormatPossible(s)) return false;
  }
  return true;
}

}  // namespace

bool ReadAt(RiffFile* f, uint64_t offset, void* buffer, uint32_t len) {
  if (offset > f->fileSize || len > f->fileSize - offset) return false;
  uint32_t got = 0;
  // A read that follows the last one (the index's blocks) needs no seek.
  const bool there = !f->writing && f->readPosition == offset;
  f->readPosition = UINT64_MAX;
  if (!(there || plat::FileSeek(f->handle, static_cast<int64_t>(offset))) ||
      !plat::FileRead(f->handle, buffer, len, &got) || got != len)
    return false;
  f->readPosition = offset + len;
  return true;
}

namespace {

// The RIFF 'AVIX' lists that follow the first RIFF (the form of files past
// 1 GB): where each one's movi list lies. A further RIFF the file's end cuts
// short makes the file cut.
void FindFurtherRiffs(RiffFile* f, uint64_t pos) {
  uint8_t h[12];
  while (pos + 12 <= f->fileSize && ReadAt(f, pos, h, 12) && Le32(h) == kRiff &&
         Le32(h + 8) == kAvix) {
    f->extended = true;
    const uint64_t declared = pos + 8 + Le32(h + 4);
    if (declared > f->fileSize) f->cut = true;
    const uint64_t end = std::min(declared, f->fileSize);
    for (uint64_t at = pos + 12; at + 12 <= end;) {
      if (!ReadAt(f, at, h, 12) || !Printable(Le32(h))) break;
      const uint64_t next = at + 8 + Le32(h + 4);
      if (Le32(h) == kList && Le32(h + 8) == kMovi) {
        f->extraMovi.emplace_back(at + 8, std::min(next, declared));
        break;
      }
      at = next + (next & 1);
    }
    if (declared >= f->fileSize) break;
    pos = declared + (declared & 1);
  }
}

// Whether a chunk of size bytes whose header is at `at` lies inside one of
// the file's movi lists.
bool InSomeMovi(const RiffFile* f, uint64_t at, uint32_t size) {
  auto inside = [&](uint64_t code, uint64_t end) {
    return at >= code + 4 && at + 8 + size <= std::min(end, f->fileSize);
  };
  if (inside(f->moviCode, f->moviEnd)) return true;
  for (const auto& m : f->extraMovi)
    if (inside(m.first, m.second)) return true;
  return false;
}

// The chunks of a file of further RIFFs from its OpenDML indexes: each
// stream's super index names its standard index chunks ('ix##', one for
// each RIFF), which give each chunk's offset and size. Each entry is
// checked by arithmetic; each chunk's header when it is read. False (and no
// chunk taken) when a stream with a header has none or an index cannot be
// used: the movi lists are walked instead.
bool ReadOpenDmlIndexes(RiffFile* f) {
  bool any = false, usable = true;
  std::vector<uint8_t> entries;
  for (RiffStreamData& s : f->streams) {
    if (s.superIndex.empty()) {
      if (s.info.type == kStreamTypeVideo || s.info.type == kStreamTypeAudio) usable = false;
      continue;
    }
    for (const auto& [at, size] : s.superIndex) {
      uint8_t h[32];
      if (at > f->fileSize || f->fileSize - at < 32 || size < 32 || !ReadAt(f, at, h, 32) ||
          Le32(h + 4) + 8u < 32 || Le16(h + 8) != 2 || h[11] != 1) {
        usable = false;
        break;
      }
      const uint32_t n = Le32(h + 12), id = Le32(h + 16);
      const uint64_t base = Le32(h + 20) | static_cast<uint64_t>(Le32(h + 24)) << 32;
      if (n > (Le32(h + 4) - 24) / 8 || uint64_t{n} * 8 > f->fileSize - at - 32) {
        usable = false;
        break;
      }
      entries.resize(static_cast<size_t>(n) * 8);
      if (n && !ReadAt(f, at + 32, entries.data(), n * 8)) {
        usable = false;
        break;
      }
      for (uint32_t e = 0; e < n && usable; ++e) {
        const uint64_t data = base + Le32(entries.data() + e * 8);
        const uint32_t bytes = Le32(entries.data() + e * 8 + 4) & 0x7FFFFFFFu;
        if (data < 8 || !InSomeMovi(f, data - 8, bytes)) {
          usable = false;
          break;
        }
        AddChunk(f, id, data, bytes, false);
      }
      if (!usable) break;
    }
    if (!usable) break;
    any = true;
  }
  if (!usable || !any) {
    for (RiffStreamData& s : f->streams) s.chunks.clear();
    return false;
  }
  return true;
}

// Numbers the chunks of every stream and finds where each breaks.
void FinishStreams(RiffFile* f) {
  for (RiffStreamData& s : f->streams) {
    s.frames.clear();
    s.broken = false;
    s.wholeSamples = s.breakFrame = 0;
    FinishStream(f, s);
  }
  SoundBreakFrames(f);
}

}  // namespace

bool ReadFile(RiffFile* f) {
  const int64_t size = plat::FileSize(f->handle);
  if (size < 12) return false;
  f->fileSize = static_cast<uint64_t>(size);
  uint8_t h[12];
  if (!ReadAt(f, 0, h, 12) || Le32(h) != kRiff || Le32(h + 8) != kAvi) return false;
  f->riffAvi = true;
  const uint64_t riffDeclared = 8 + static_cast<uint64_t>(Le32(h + 4));
  f->cut = riffDeclared > f->fileSize;
  const uint64_t riffEnd = std::min(riffDeclared, f->fileSize);
  bool haveHeader = false, indexCut = false;
  uint64_t moviCode = 0, moviEnd = 0, index = 0;
  uint32_t indexEntries = 0;
  for (uint64_t pos = 12; pos + 8 <= riffEnd;) {
    std::memset(h, 0, sizeof h);
    if (!ReadAt(f, pos, h, 12 <= riffEnd - pos ? 12 : 8)) break;
    const uint32_t id = Le32(h), csize = Le32(h + 4);
    if (!Printable(id)) break;  // damage: nothing more to find
    const uint64_t body = pos + 8, end = body + csize;
    if (id == kList && csize >= 4 && end <= riffEnd + 1) {
      const uint32_t type = Le32(h + 8);
      if (type == kHdrl && !haveHeader) {
        if (csize > kMaxHeaderList || end > riffEnd) return false;
        std::vector<uint8_t> list(csize - 4);
        if (!list.empty() && !ReadAt(f, body + 4, list.data(), csize - 4)) return false;
        ParseHeaderList(f, Span{list.data(), static_cast<uint32_t>(list.size())});
        haveHeader = true;
      } else if (type == kMovi && moviCode == 0) {
        moviCode = body;
        moviEnd = std::min(end, riffDeclared);
      }
    } else if (id == kList && csize >= 4 && Le32(h + 8) == kMovi && moviCode == 0) {
      // A movi list cut off by the end of the file: read what is there.
      moviCode = body;
      moviEnd = std::min(end, riffDeclared);
    } else if (id == kIdx1 && indexEntries == 0) {
      const uint64_t there = std::min<uint64_t>(csize, riffEnd - body);
      index = body;
      indexEntries = static_cast<uint32_t>(there / 16);
      indexCut = there < csize;
      f->indexMismatch = indexCut && !f->cut;
    }
    if (end > riffEnd) break;
    pos = end + (csize & 1);
  }
  if (!haveHeader || f->streams.empty()) return false;
  f->moviCode = moviCode;
  f->moviEnd = moviEnd;
  // Frames past the first RIFF: the movi lists of the 'AVIX' ones after it.
  if (!f->cut) FindFurtherRiffs(f, riffDeclared + (riffDeclared & 1));
  if (moviCode && f->extended && ReadOpenDmlIndexes(f)) {
    // Every RIFF's chunks from the OpenDML indexes.
  } else if (moviCode) {
    const bool indexed = !indexCut && ReadIndex(f, index, indexEntries, moviCode, moviEnd);
    f->indexMissing = !indexed && (f->avihFlags & kAvihHasIndex);
    if (indexed) {
      for (const auto& m : f->extraMovi)
        if (!f->breakAt) ScanMovi(f, m.first + 4, m.second);
    } else {
      for (RiffStreamData& s : f->streams) s.chunks.clear();
      ScanAllMovi(f);
    }
  }
  // A file cut before its movi list breaks before anything in it.
  if (!moviCode && f->cut) Break(f, f->fileSize, false);
  FinishStreams(f);
  f->headerImpossible = !HeadersPossible(f);
  return true;
}

bool CheckChunk(RiffFile* f, RiffStreamData& s, size_t c) {
  Chunk& k = s.chunks[c];
  if (k.checked) return true;
  const uint32_t number = static_cast<uint32_t>(&s - f->streams.data());
  const uint32_t id = ChunkId(number, '0', '0') & 0xFFFF, want = id | uint32_t{k.type} << 16;
  uint8_t h[8];
  if (k.offset >= 8 && ReadAt(f, k.offset - 8, h, 8) && Le32(h) == want && Le32(h + 4) == k.size) {
    k.checked = true;
    return true;
  }
  // The index named what is not there: the chunks are what movi holds, up
  // to where it breaks.
  if (f->rescanned) return false;
  f->rescanned = true;
  f->indexMismatch = true;
  for (RiffStreamData& t : f->streams) t.chunks.clear();
  try {
    ScanAllMovi(f);
    FinishStreams(f);
  } catch (...) {  // no memory for the lists: nothing more reads
    plat::NoteOutOfMemory();
    for (RiffStreamData& t : f->streams) {
      t.chunks.clear();
      t.frames.clear();
      t.totalSamples = 0;
    }
  }
  return false;
}

namespace {

// Whether only the platform can show the file's pictures: its first video
// stream is coded (this reader shows uncompressed pictures only).
bool VideoCoded(const RiffFile& f) {
  for (const RiffStreamData& s : f.streams) {
    if (s.info.type != kStreamTypeVideo) continue;
    AviBitmapHeader h{};
    if (s.format.size() >= sizeof h) std::memcpy(&h, s.format.data(), sizeof h);
    return h.compression != 0;
  }
  return false;
}

// Every frame of a run-length coded video stream is whole and inside its
// picture: the platform's decompressors read on past a cut code (and then
// never return, or fault).
bool RleFramesWhole(RiffFile* f) {
  std::vector<uint8_t> frame;
  for (const RiffStreamData& s : f->streams) {
    if (s.info.type != kStreamTypeVideo || s.format.size() < sizeof(AviBitmapHeader)) continue;
    AviBitmapHeader h;
    std::memcpy(&h, s.format.data(), sizeof h);
    if (h.compression != kCompressionRle8 && h.compression != kCompressionRle4) continue;
    const uint32_t width = h.width < 0 ? 0u - static_cast<uint32_t>(h.width) : h.width;
    const uint32_t height = h.height < 0 ? 0u - static_cast<uint32_t>(h.height) : h.height;
    for (const Chunk& k : s.chunks) {
      if (k.kind != ChunkKind::kData) continue;
      frame.resize(k.size);
      if (k.size && !ReadAt(f, k.offset, frame.data(), k.size)) return false;
      if (!RleFrameWhole(frame.data(), frame.size(), width, height,
                         h.compression == kCompressionRle4))
        return false;
    }
  }
  return true;
}

// Who reads a file: the platform, our reader (a RIFF AVI it keeps from the
// platform), or no AVI reader (a file that is no RIFF file at all).
enum class Route { kPlatform, kOursAvi, kOursNotRiff };

Route RouteOfFile(RiffFile* f, bool read, bool noMemory) {
  // The platform reads RIFF files alone (AVI, and WAVE by a handler of its
  // own) and on some others (a damaged Kavrin movie) never returns: a file
  // that does not start as RIFF is ours to refuse.
  uint8_t magic[4] = {};
  const bool riff = f->fileSize >= 12 && ReadAt(f, 0, magic, 4) && Le32(magic) == kRiff;
  if (f->cut) return Route::kOursAvi;
  if (noMemory) return Route::kPlatform;
  if (!read) return f->riffAvi ? Route::kOursAvi : riff ? Route::kPlatform : Route::kOursNotRiff;
  // Further RIFFs: the platform's reader stops in them (or ends the
  // process), so ours reads them unless the pictures need a codec.
  if (f->extended && !VideoCoded(*f)) return Route::kOursAvi;
  if (f->breakAt || f->indexMismatch || f->indexMissing || f->headerImpossible ||
      (f->headerMismatch && !f->extended))
    return Route::kOursAvi;
  bool whole = true;
  try {
    whole = RleFramesWhole(f);
  } catch (...) {  // out of memory for a frame: the platform may try
  }
  return whole ? Route::kPlatform : Route::kOursAvi;
}

}  // namespace

bool PlatformMayReadFile(RiffFile* f, bool read, bool noMemory) {
  return RouteOfFile(f, read, noMemory) == Route::kPlatform;
}

bool PlatformMayRead(const char* name) {
  bool may = true;
  if (RiffFile* f = OpenForPlatformChoice(name, &may)) Release(f);
  return may;
}

bool PlatformMayRender(const char* name) {
  RiffFile f;
  f.handle =
      plat::FileOpen(name, plat::kFileRead, plat::FileShare::kRead, plat::FileMode::kOpenExisting);
  if (!f.handle) return true;
  bool read = false, noMemory = false;
  try {
    read = ReadFile(&f);
  } catch (...) {  // out of memory for the lists: the platform may try
    noMemory = true;
  }
  const Route route = RouteOfFile(&f, read, noMemory);
  plat::FileClose(f.handle);
  f.handle = nullptr;
  return route != Route::kOursAvi;
}

uint64_t DibImageBytes(const AviBitmapHeader& h) {
  const uint32_t b = h.bitCount;
  if (h.compression != 0 || !(b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32))
    return 0;
  if (h.width < 1 || h.width > kMaxSide || h.height == 0 || h.height < -kMaxSide ||
      h.height > kMaxSide)
    return 0;
  const uint64_t row = (static_cast<uint64_t>(h.width) * b + 31) / 32 * 4;
  return row * static_cast<uint64_t>(h.height < 0 ? -h.height : h.height);
}

uint32_t DibPaletteEntries(const AviBitmapHeader& h, uint32_t formatSize) {
  if (h.bitCount > 8 || h.size > formatSize) return 0;
  uint32_t n = h.clrUsed ? h.clrUsed : 1u << h.bitCount;
  n = std::min(n, 1u << h.bitCount);
  return std::min(n, (formatSize - h.size) / 4);
}

std::vector<uint8_t> FormatAt(const RiffFile* f, const RiffStreamData& s, int64_t sample) {
  std::vector<uint8_t> format = s.format;
  if (s.info.type != kStreamTypeVideo || format.size() < sizeof(AviBitmapHeader)) return format;
  AviBitmapHeader h;
  std::memcpy(&h, format.data(), sizeof h);
  const uint32_t entries = DibPaletteEntries(h, static_cast<uint32_t>(format.size()));
  if (entries == 0) return format;
  uint8_t* palette = format.data() + h.size;
  RiffFile* rf = const_cast<RiffFile*>(f);
  std::vector<uint8_t> change;
  for (const Chunk& k : s.chunks) {
    if (k.kind != ChunkKind::kPalette) continue;
    if (k.firstSample > sample) break;
    if (k.size < 4 || k.size > 4 + 256 * 4) continue;
    change.resize(k.size);
    if (!ReadAt(rf, k.offset, change.data(), k.size)) continue;
    const uint32_t first = change[0], count = change[1] ? change[1] : 256;
    for (uint32_t e = 0; e < count && 4 + e * 4 + 4 <= k.size; ++e) {
      const uint32_t at = first + e;
      if (at >= entries) break;
      const uint8_t* rgb = change.data() + 4 + e * 4;
      uint8_t* q = palette + at * 4;
      q[0] = rgb[2];
      q[1] = rgb[1];
      q[2] = rgb[0];
      q[3] = 0;
    }
  }
  return format;
}

}  // namespace vexa::avi::riff

namespace vexa::avi {

bool AviPlatformMayRender(const char* name) {
  return riff::PlatformMayRender(name);
}

}  // namespace vexa::avi
