/*
 * Builds small AVI files in memory from computed pixels and sound, so a test knows every byte a
 * decoder should give back, and lists the chunks of such bytes. BuildRawAvi writes the headers and
 * then one or two RIFFs of movie data, opening each chunk with Open and patching its size with
 * Close once the contents are written. RawAvi fields choose RLE8 or 24-bit video, sound, rec
 * lists, an idx1 index and OpenDML indexes. RawAviSound repeats the sound generation for
 * comparison, and WalkRiff turns bytes back into chunk places.
 */
#include "avi_writer.h"

#include <cstring>
#include <utility>

namespace vexatest {
namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutId(std::vector<uint8_t>& b, const char* id) {
  b.insert(b.end(), id, id + 4);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is widened to uint32_t before the shift, so its high bit never lands in a signed
// int.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Opens a chunk or list: its size is filled in by Close.
size_t Open(std::vector<uint8_t>& b, const char* id, const char* type = nullptr) {
  const size_t at = b.size();
  PutId(b, id);
  Put32(b, 0);
  if (type) PutId(b, type);
  return at;
}
void Close(std::vector<uint8_t>& b, size_t at) {
  // The size counts everything after the 8-byte header, list type included, but not the pad byte
  // that keeps the next chunk at an even offset.
  Set32(b, at + 4, static_cast<uint32_t>(b.size() - at - 8));
  if (b.size() & 1) b.push_back(0);
}

// Uses cumulative sample positions so rounding never drifts. At 44100 Hz with scale 1001 and rate
// 30000, frames 0 to 2 end at 1471, 2942 and 4414, giving 1471, 1471 and 1472 samples.
uint32_t SamplesOfFrame(const RawAvi& a, uint32_t i) {
  const uint64_t before = uint64_t{a.soundRate} * a.scale * i / a.rate;
  const uint64_t after = uint64_t{a.soundRate} * a.scale * (i + 1) / a.rate;
  return static_cast<uint32_t>(after - before);
}

std::vector<uint8_t> FramePixels(const RawAvi& a, uint32_t i) {
  if (a.rle8) {
    // Runs of two pixels of one value, each row ended, the picture ended.
    std::vector<uint8_t> rle;
    for (uint32_t y = 0; y < a.height; ++y) {
      for (uint32_t x = 0; x < a.width; x += 2) {
        rle.push_back(static_cast<uint8_t>(a.width - x < 2 ? 1 : 2));
        rle.push_back(static_cast<uint8_t>((x * 5 + y * 3 + i * 7) & 0xFF));
      }
      rle.push_back(0);
      // Each row ends with the pair 0, 0, and the last row ends with 0, 1 instead.
      rle.push_back(y + 1 < a.height ? 0 : 1);
    }
    return rle;
  }
  // 24-bit rows are padded to four bytes, so a width of 5 needs 15 bytes and takes 16.
  const uint32_t row = (a.width * 3 + 3) & ~3u;
  std::vector<uint8_t> px(size_t{row} * a.height);
  for (size_t k = 0; k < px.size(); ++k) px[k] = static_cast<uint8_t>(k * 5 + i * 29);
  return px;
}

std::vector<uint8_t> FrameSound(const RawAvi& a, uint32_t i, uint32_t* firstSample) {
  const uint32_t n = SamplesOfFrame(a, i);
  std::vector<uint8_t> s(size_t{n} * 4);
  // The pattern continues from where the previous frame stopped, so all frames form one sequence,
  // at 4 bytes a sample as in the 16-bit stereo format below.
  for (size_t k = 0; k < s.size(); ++k) s[k] = static_cast<uint8_t>((*firstSample * 4 + k) * 7 + 1);
  *firstSample += n;
  return s;
}

}  // namespace

std::vector<uint8_t> RawAviSound(const RawAvi& a) {
  std::vector<uint8_t> all;
  uint32_t sample = 0;
  // With no sound rate the result is empty. Otherwise the loop covers the frames of both RIFFs in
  // the order BuildRawAvi writes them.
  for (uint32_t i = 0; a.soundRate && i < a.frames + a.furtherFrames; ++i) {
    const std::vector<uint8_t> s = FrameSound(a, i, &sample);
    all.insert(all.end(), s.begin(), s.end());
  }
  return all;
}

std::vector<uint8_t> BuildRawAvi(const RawAvi& a) {
  const uint32_t row = (a.width * 3 + 3) & ~3u;
  const uint32_t image = a.rle8 ? ((a.width + 3) & ~3u) * a.height : row * a.height;
  const uint32_t soundSamples = static_cast<uint32_t>(RawAviSound(a).size() / 4);
  const uint32_t allFrames = a.frames + a.furtherFrames;
  const uint32_t streams = a.soundRate ? 2 : 1;
  const uint32_t riffs = a.furtherFrames ? 2 : 1;
  std::vector<uint8_t> b;
  const size_t riff = Open(b, "RIFF", "AVI ");
  const size_t hdrl = Open(b, "LIST", "hdrl");
  const size_t avih = Open(b, "avih");
  // Microseconds per frame: scale 1001 at rate 30000 gives 33366.
  Put32(b, static_cast<uint32_t>(1000000ull * a.scale / a.rate));
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, (a.index || a.claimIndex ? 0x10u : 0u) | (a.soundRate ? 0x100u : 0u));
  // Only the first RIFF's frames are counted here, while the stream header and dmlh carry the
  // total.
  Put32(b, a.frames);
  Put32(b, 0);
  Put32(b, streams);
  Put32(b, image);
  Put32(b, a.width);
  Put32(b, a.height);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  Close(b, avih);
  // Where each stream's super index entries go (one a RIFF), to be filled.
  std::vector<size_t> superEntries;
  // Writes a super index with one zeroed 16-byte entry for each RIFF and records where the entries
  // start, to be filled after each standard index. Video calls this before sound, so
  // superEntries[0] is video.
  auto superIndex = [&](const char* id) {
    const size_t indx = Open(b, "indx");
    Put16(b, 4);     // longs an entry
    b.push_back(0);  // sub type
    b.push_back(0);  // an index of indexes
    Put32(b, riffs);
    PutId(b, id);
    for (int i = 0; i < 3; ++i) Put32(b, 0);
    superEntries.push_back(b.size());
    for (uint32_t r = 0; r < riffs * 4; ++r) Put32(b, 0);
    Close(b, indx);
  };
  // Video stream.
  size_t strl = Open(b, "LIST", "strl");
  size_t strh = Open(b, "strh");
  PutId(b, "vids");
  PutId(b, a.rle8 ? "RLE " : "DIB ");
  for (int i = 0; i < 3; ++i) Put32(b, 0);  // flags, priority + language, initial frames
  Put32(b, a.scale);
  Put32(b, a.rate);
  Put32(b, 0);
  Put32(b, allFrames);
  Put32(b, image);
  Put32(b, 0xFFFFFFFF);
  Put32(b, 0);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, a.width);
  Put16(b, a.height);
  Close(b, strh);
  size_t strf = Open(b, "strf");
  Put32(b, 40);
  Put32(b, a.width);
  Put32(b, a.height);
  Put16(b, 1);
  Put16(b, a.rle8 ? 8 : 24);
  Put32(b, a.rle8 ? 1 : 0);
  Put32(b, image);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, a.rle8 ? 256 : 0);
  Put32(b, 0);
  // A gray palette: entry i repeats i in all three colour bytes.
  for (uint32_t i = 0; a.rle8 && i < 256; ++i) Put32(b, i * 0x010101u);
  Close(b, strf);
  if (a.openDmlIndex) superIndex("00db");
  Close(b, strl);
  if (a.soundRate) {
    strl = Open(b, "LIST", "strl");
    strh = Open(b, "strh");
    PutId(b, "auds");
    Put32(b, 0);
    for (int i = 0; i < 3; ++i) Put32(b, 0);
    Put32(b, 4);
    Put32(b, a.soundRate * 4);
    Put32(b, 0);
    Put32(b, soundSamples);
    Put32(b, a.soundRate * 4);
    Put32(b, 0xFFFFFFFF);
    Put32(b, 4);
    for (int i = 0; i < 4; ++i) Put16(b, 0);
    Close(b, strh);
    strf = Open(b, "strf");
    Put16(b, 1);
    Put16(b, 2);
    Put32(b, a.soundRate);
    Put32(b, a.soundRate * 4);
    Put16(b, 4);
    Put16(b, 16);
    Close(b, strf);
    if (a.openDmlIndex) superIndex("01wb");
    Close(b, strl);
  }
  if (a.furtherFrames) {
    const size_t odml = Open(b, "LIST", "odml");
    const size_t dmlh = Open(b, "dmlh");
    Put32(b, allFrames);
    Close(b, dmlh);
    Close(b, odml);
  }
  Close(b, hdrl);
  struct Entry {
    const char* id;
    uint32_t flags, offset, size;
  };
  std::vector<Entry> index;
  uint32_t sample = 0;
  for (uint32_t r = 0; r < riffs; ++r) {
    const size_t outer = r == 0 ? riff : Open(b, "RIFF", "AVIX");
    const size_t movi = Open(b, "LIST", "movi");
    // idx1 offsets count from the movi type code, 8 bytes into the list.
    const size_t moviCode = movi + 8;
    // Each stream's chunks in this movi list, for its standard index.
    std::vector<std::pair<size_t, uint32_t>> chunks[2];
    // idx1 entries come from the first RIFF alone. Chunks are grouped by the id's second digit,
    // 00db as 0 and 01wb as 1, and recorded at their data's offset.
    auto chunk = [&](const char* id, const std::vector<uint8_t>& data, uint32_t flags) {
      if (r == 0)
        index.push_back({id, flags, static_cast<uint32_t>(b.size() - moviCode),
                         static_cast<uint32_t>(data.size())});
      chunks[id[1] - '0'].push_back({b.size() + 8, static_cast<uint32_t>(data.size())});
      const size_t c = Open(b, id);
      b.insert(b.end(), data.begin(), data.end());
      Close(b, c);
    };
    // The first RIFF holds frames 0 to frames - 1, and the second holds the furtherFrames after
    // them.
    const uint32_t from = r == 0 ? 0 : a.frames, to = r == 0 ? a.frames : allFrames;
    for (uint32_t i = from; i < to; ++i) {
      size_t rec = 0, recEntry = 0;
      if (a.recLists) {
        recEntry = index.size();
        // A list's entry has the list's type for its id and the list flag.
        if (r == 0) index.push_back({"rec ", 1, static_cast<uint32_t>(b.size() - moviCode), 0});
        rec = Open(b, "LIST", "rec ");
      }
      // In each frame sound comes before video, and only video entries carry flag 0x10.
      if (a.soundRate) chunk("01wb", FrameSound(a, i, &sample), 0);
      chunk("00db", FramePixels(a, i), 0x10);
      if (a.recLists) {
        Close(b, rec);
        // The rec list's size exists only after Close, so its entry is patched from the written
        // header.
        if (r == 0) index[recEntry].size = Get32(b, rec + 4);
      }
    }
    for (uint32_t n = 0; a.openDmlIndex && n < streams; ++n) {
      const char* id = n == 0 ? "00db" : "01wb";
      const size_t ix = Open(b, n == 0 ? "ix00" : "ix01");
      Put16(b, 2);
      b.push_back(0);
      b.push_back(1);  // an index of chunks
      Put32(b, static_cast<uint32_t>(chunks[n].size()));
      PutId(b, id);
      // The standard index stores a 64-bit base just before the movi code, and each entry gives
      // the offset of a chunk's data from that base.
      const uint64_t base = moviCode - 4;
      Put32(b, static_cast<uint32_t>(base));
      Put32(b, static_cast<uint32_t>(base >> 32));
      Put32(b, 0);
      for (const auto& c : chunks[n]) {
        Put32(b, static_cast<uint32_t>(c.first - base));
        Put32(b, c.second);
      }
      Close(b, ix);
      // Fills this RIFF's super index entry with the ix chunk's 64-bit offset, its size including
      // the header, and its duration: frames for video, or sound bytes / 4 (samples) for sound.
      const size_t e = superEntries[n] + r * 16;
      Set32(b, e, static_cast<uint32_t>(ix));
      Set32(b, e + 4, static_cast<uint32_t>(uint64_t{ix} >> 32));
      Set32(b, e + 8, Get32(b, ix + 4) + 8);
      Set32(b, e + 12,
            n == 0 ? static_cast<uint32_t>(chunks[0].size()) : static_cast<uint32_t>([&] {
              uint32_t bytes = 0;
              for (const auto& c : chunks[1]) bytes += c.second;
              return bytes / 4;
            }()));
    }
    Close(b, movi);
    if (r == 0 && a.index) {
      const size_t idx1 = Open(b, "idx1");
      for (const Entry& e : index) {
        PutId(b, e.id);
        Put32(b, e.flags);
        Put32(b, e.offset);
        Put32(b, e.size);
      }
      Close(b, idx1);
    }
    Close(b, outer);
  }
  return b;
}

// Skips the 12-byte file header and walks the chunks after it. A LIST is entered by stepping over
// just its 12-byte header, while other chunks are skipped whole with their pad, so a second RIFF
// is listed as one chunk and not entered. Each end comes from the size alone, without the pad.
std::vector<ChunkPlace> WalkRiff(const std::vector<uint8_t>& bytes) {
  std::vector<ChunkPlace> out;
  std::vector<size_t> ends{bytes.size()};
  for (size_t at = 12; at + 8 <= bytes.size();) {
    while (ends.size() > 1 && at >= ends.back()) ends.pop_back();
    const std::string id(reinterpret_cast<const char*>(&bytes[at]), 4);
    const uint32_t size = Get32(bytes, at + 4);
    // A LIST too short to hold its type is listed by its id and skipped whole.
    if (id == "LIST" && at + 12 <= bytes.size()) {
      out.push_back({"LIST " + std::string(reinterpret_cast<const char*>(&bytes[at + 8]), 4), at,
                     at + 8 + size});
      ends.push_back(at + 8 + size);
      at += 12;
      continue;
    }
    out.push_back({id, at, at + 8 + size});
    at += 8 + size + (size & 1);
  }
  return out;
}

}  // namespace vexatest
