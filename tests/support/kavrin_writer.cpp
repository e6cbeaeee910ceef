/*
 * Encodes one-byte-per-pixel pictures as 4x4 blocks. FrameCoder classifies each block (skipped
 * when unchanged, solid, two-colour or full, full with sub-types for the kKvn4 magic), groups
 * equal neighbours into runs and lists the symbols in the order a decoder reads them. Build
 * gathers statistics for four Huffman encoders over all frames, writes their trees once, then each
 * frame's bits with the same encoders, and lays out a header, per-frame entry words, type bytes,
 * the trees and the padded frame bodies. The chunk helpers make the word-aligned side records a
 * body can carry.
 */
#include "kavrin_writer.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "temp_dir.h"
#include "utility/huffman/huff_encoder.h"
#include "utility/qel_file/qel_file.h"

namespace vexatest {

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Pad4(std::vector<uint8_t>& b) {
  while (b.size() % 4) b.push_back(0);
}

enum : uint32_t { kMono, kFull, kSkip, kSolid };
constexpr uint32_t kFlagBit = 4;  // a raw bit in the symbol list, not a tree value

struct Symbol {
  uint32_t tree;  // 0 mono map, 1 mono colour, 2 full block, 3 block type, 4 flag bit
  uint32_t value;
};

// The kind of one block: its type, the solid colour or the version-4 sub-type.
struct Kind {
  uint32_t type, extra;
  bool operator==(const Kind&) const = default;
};

// Indexes 0 to 58 stand for lengths 1 to 59, 59 to 63 for 128 to 2048. Without overshoot the
// longest length not past what is left: 300 gives 60 (256), 100 gives 58 (59). With overshoot the
// shortest that covers it: 100 gives 59 (128).
uint32_t RunIndexFor(uint64_t left, bool overshoot) {
  if (overshoot) {  // the smallest length that covers what is left
    if (left <= 59) return static_cast<uint32_t>(left - 1);
    for (uint32_t i = 59; i < 63; ++i)
      if ((128u << (i - 59)) >= left) return i;
    return 63;
  }
  if (left >= 128) {
    uint32_t i = 63;
    while ((128u << (i - 59)) > left) --i;
    return i;
  }
  return left <= 59 ? static_cast<uint32_t>(left - 1) : 58;
}
uint32_t RunLength(uint32_t i) {
  return i < 59 ? i + 1 : 128u << (i - 59);
}

class FrameCoder {
 public:
  FrameCoder(const KavrinWriter& w)
      : w_(w), blocksPerRow_(w.width / 4), blockRows_(w.codedRows / 4) {}

  // The frame's symbols in decoder order.
  std::vector<Symbol> Symbols(const std::vector<uint8_t>& pic, const std::vector<uint8_t>& prev,
                              bool mayskip) const {
    const uint32_t blocks = blocksPerRow_ * blockRows_;
    std::vector<Kind> kinds(blocks);
    // Blocks are numbered row by row, blocksPerRow_ to a row.
    for (uint32_t b = 0; b < blocks; ++b) kinds[b] = Classify(pic, prev, b, mayskip);
    std::vector<Symbol> out;
    for (uint32_t b = 0; b < blocks;) {
      uint32_t e = b;
      while (e < blocks && kinds[e] == kinds[b]) ++e;
      const Kind k = kinds[b];
      while (b < e) {
        const bool last = e == blocks;
        // Only a stretch reaching the frame's last block may take an overshooting index; the run
        // is clipped to what is left, so e.g. 100 last blocks under index 59 (128) still cover
        // exactly 100.
        const uint32_t idx = RunIndexFor(e - b, last && w_.overshootLastRun);
        const uint32_t run = std::min<uint32_t>(RunLength(idx), e - b);
        // The block type symbol holds the type in bits 0-1, the run index in bits 2-7 and a solid
        // block's colour from bit 8.
        out.push_back({3, k.type | idx << 2 | (k.type == kSolid ? k.extra << 8 : 0)});
        // Raw flag bits give the sub-type: 1 for sub-type 1, else 0 then 1 for sub-type 2 or 0 for
        // sub-type 0.
        if (k.type == kFull && w_.magic == kKvn4) {
          out.push_back({kFlagBit, k.extra == 1 ? 1u : 0u});
          if (k.extra != 1) out.push_back({kFlagBit, k.extra == 2 ? 1u : 0u});
        }
        for (uint32_t i = b; i < b + run; ++i) BlockData(pic, i, k, out);
        b += run;
      }
    }
    return out;
  }

 private:
  uint8_t Px(const std::vector<uint8_t>& pic, uint32_t b, uint32_t x, uint32_t y) const {
    const uint32_t bx = b % blocksPerRow_, by = b / blocksPerRow_;
    return pic[(by * 4 + y) * w_.width + bx * 4 + x];
  }
  uint32_t Row(const std::vector<uint8_t>& pic, uint32_t b, uint32_t y) const {
    return Px(pic, b, 0, y) | Px(pic, b, 1, y) << 8 | Px(pic, b, 2, y) << 16 |
           Px(pic, b, 3, y) << 24;
  }
  Kind Classify(const std::vector<uint8_t>& pic, const std::vector<uint8_t>& prev, uint32_t b,
                bool mayskip) const {
    bool same = true;
    uint32_t lo = 255, hi = 0;
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) {
        // prev must be as large as pic.
        same = same && Px(pic, b, x, y) == Px(prev, b, x, y);
        lo = std::min<uint32_t>(lo, Px(pic, b, x, y));
        hi = std::max<uint32_t>(hi, Px(pic, b, x, y));
      }
    // Skip is tested first, so an unchanged solid block is skipped, but only where mayskip allows
    // it.
    if (same && mayskip) return {kSkip, 0};
    if (lo == hi) return {kSolid, lo};
    bool two = true;
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x)
        two = two && (Px(pic, b, x, y) == lo || Px(pic, b, x, y) == hi);
    if (two) return {kMono, 0};
    if (w_.magic != kKvn4) return {kFull, 0};
    // halves: rows 1 and 3 repeat rows 0 and 2; pairs as well: within those rows pixels 1 and 3
    // repeat 0 and 2, so the block is four 2x2 squares.
    const bool halves = Row(pic, b, 0) == Row(pic, b, 1) && Row(pic, b, 2) == Row(pic, b, 3);
    const bool pairs = Px(pic, b, 0, 0) == Px(pic, b, 1, 0) &&
                       Px(pic, b, 2, 0) == Px(pic, b, 3, 0) &&
                       Px(pic, b, 0, 2) == Px(pic, b, 1, 2) && Px(pic, b, 2, 2) == Px(pic, b, 3, 2);
    return {kFull, halves ? (pairs ? 1u : 2u) : 0u};
  }
  void BlockData(const std::vector<uint8_t>& pic, uint32_t b, Kind k,
                 std::vector<Symbol>& out) const {
    // Each row gives two full-block symbols, pixels 2-3 first, the left pixel of a pair in the low
    // byte.
    auto pairOf = [&](uint32_t y) {  // A = pixels 2-3, B = pixels 0-1
      out.push_back({2, Px(pic, b, 2, y) | uint32_t{Px(pic, b, 3, y)} << 8});
      out.push_back({2, Px(pic, b, 0, y) | uint32_t{Px(pic, b, 1, y)} << 8});
    };
    if (k.type == kMono) {
      uint32_t lo = 255, hi = 0, mask = 0;
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
          lo = std::min<uint32_t>(lo, Px(pic, b, x, y));
          hi = std::max<uint32_t>(hi, Px(pic, b, x, y));
        }
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
          if (Px(pic, b, x, y) == hi) mask |= 1u << (4 * y + x);
      out.push_back({1, lo | hi << 8});
      out.push_back({0, mask});
    } else if (k.type == kFull && k.extra == 1) {
      // Sub-type 1 sends one pixel per 2x2 square; sub-type 2 only rows 0 and 2.
      out.push_back({2, Px(pic, b, 0, 0) | uint32_t{Px(pic, b, 2, 0)} << 8});
      out.push_back({2, Px(pic, b, 0, 2) | uint32_t{Px(pic, b, 2, 2)} << 8});
    } else if (k.type == kFull && k.extra == 2) {
      pairOf(0);
      pairOf(2);
    } else if (k.type == kFull) {
      for (uint32_t y = 0; y < 4; ++y) pairOf(y);
    }
  }

  const KavrinWriter& w_;
  uint32_t blocksPerRow_, blockRows_;
};

}  // namespace

// Runs fill against a bit file in a temporary directory, aligns it to a byte and closes it; the
// bytes are read back while dir is still in scope. Empty if the file can't be created.
std::vector<uint8_t> WithQELFile(const std::function<void(QELFile*)>& fill) {
  TempDir dir;
  const std::string name = dir.File("bits.bin");
  QELFile* f = QELFileCreate(0, name.c_str());
  if (!f) return {};
  fill(f);
  QELFileByteAlign(f);
  QELFileClose(f);
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

std::vector<uint8_t> KavrinWriter::Build() const {
  // The pictures in stream order: the frames, then the ring frame (frame 0's
  // picture against the last frame's).
  std::vector<const KavrinFrame*> order;
  for (const auto& f : frames) order.push_back(&f);
  // With ring, frame 0's picture is coded once more, against the last frame's picture.
  if (ring && !frames.empty()) order.push_back(&frames[0]);
  FrameCoder coder(*this);
  std::vector<std::vector<Symbol>> symbols;
  std::vector<uint8_t> prev(width * codedRows, 0);
  for (size_t i = 0; i < order.size(); ++i) {
    // The first picture is compared with zeros but may never be skipped.
    symbols.push_back(coder.Symbols(order[i]->picture, prev, allowSkip && i > 0));
    prev = order[i]->picture;
  }
  HuffEncoder* enc[4];
  for (auto& e : enc) {
    e = HuffOpen(0);
    HuffInitStats(e);
  }
  for (const auto& s : symbols) {
    // Lasts are reset at each frame's start in both passes, so the statistics see the same
    // per-frame state the encoding does.
    for (auto* e : enc) HuffInitLasts(e);
    for (const Symbol& y : s)
      if (y.tree < 4) HuffAddStat(enc[y.tree], y.value);
  }
  bool ok = true;
  // All four trees go into one stream in order, their sizes kept in treeSizes; a size of 0 or less
  // makes Build return empty once the encoders are closed.
  const std::vector<uint8_t> trees = WithQELFile([&](QELFile* f) {
    for (int t = 0; t < 4; ++t) {
      HuffSetOutput(enc[t], f);
      const int32_t size = HuffStartEncode(enc[t]);
      ok = ok && size > 0;
      treeSizes[t] = static_cast<uint32_t>(size);
    }
  });
  std::vector<std::vector<uint8_t>> video;
  for (const auto& s : symbols) {
    // Each frame's bits form their own byte-aligned stream, so every body has its own size.
    video.push_back(WithQELFile([&](QELFile* f) {
      for (auto* e : enc) {
        HuffSetOutput(e, f);
        HuffInitLasts(e);
      }
      for (const Symbol& y : s) {
        if (y.tree < 4)
          HuffEncode(enc[y.tree], y.value);
        else
          QELFilePutBits(f, y.value, 1);
      }
    }));
  }
  for (auto* e : enc) HuffClose(e);
  if (!ok) return {};

  std::vector<std::vector<uint8_t>> bodies;
  std::vector<uint8_t> types;
  for (size_t i = 0; i < order.size(); ++i) {
    const KavrinFrame& f = *order[i];
    std::vector<uint8_t> body;
    uint8_t type = 0;
    // The type byte: bit 0 for a palette record, bit t + 1 for chunk t; the body holds them in
    // that order, then the video bits, padded to words.
    if (!f.paletteRecord.empty()) {
      type |= 1;
      body.insert(body.end(), f.paletteRecord.begin(), f.paletteRecord.end());
    }
    for (int t = 0; t < 7; ++t)
      if (!f.chunks[t].empty()) {
        type |= static_cast<uint8_t>(2u << t);
        body.insert(body.end(), f.chunks[t].begin(), f.chunks[t].end());
      }
    body.insert(body.end(), video[i].begin(), video[i].end());
    Pad4(body);
    bodies.push_back(std::move(body));
    types.push_back(type);
  }
  std::vector<uint8_t> out;
  Put32(out, magic);
  Put32(out, width);
  Put32(out, codedRows);
  Put32(out, static_cast<uint32_t>(frames.size()));
  Put32(out, static_cast<uint32_t>(period));
  // Bit 0 of this word is the ring flag; layout supplies the other bits.
  Put32(out, (ring ? 1u : 0u) | layout);
  for (int i = 0; i < 7; ++i) Put32(out, 0);
  Put32(out, static_cast<uint32_t>(trees.size()));
  for (uint32_t s : treeSizes) Put32(out, s);
  for (uint32_t w : trackWords) Put32(out, w);
  Put32(out, 0);
  // One entry per body, ring frame included, so the entries can outnumber the header's frame count
  // by one; bodies are padded to words, so the two low bits are free for entryFlagBits.
  for (size_t i = 0; i < bodies.size(); ++i)
    Put32(out, static_cast<uint32_t>(bodies[i].size()) | (entryFlagBits ? 3u : 0u));
  out.insert(out.end(), types.begin(), types.end());
  out.insert(out.end(), trees.begin(), trees.end());
  // dataStart records where the first body begins.
  dataStart = static_cast<uint32_t>(out.size());
  for (const auto& b : bodies) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The first byte is the record's length in words, counting itself: 6 entries give 7 bytes, padded
// to 8, so 2.
std::vector<uint8_t> PaletteRecord(const std::vector<uint8_t>& entries) {
  std::vector<uint8_t> r(1, 0);
  r.insert(r.end(), entries.begin(), entries.end());
  Pad4(r);
  r[0] = static_cast<uint8_t>(r.size() / 4);
  return r;
}

std::vector<uint8_t> NewColourRecord(const std::vector<uint8_t>& rgb6) {
  return PaletteRecord(rgb6);
}

// The first word is the chunk's whole padded length: 5 PCM bytes give 4 + 5 + 3 = 12.
std::vector<uint8_t> RawChunk(const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> c;
  Put32(c, 0);
  c.insert(c.end(), pcm.begin(), pcm.end());
  Pad4(c);
  c[0] = static_cast<uint8_t>(c.size()), c[1] = static_cast<uint8_t>(c.size() >> 8);
  c[2] = static_cast<uint8_t>(c.size() >> 16), c[3] = static_cast<uint8_t>(c.size() >> 24);
  return c;
}

namespace {
std::vector<uint8_t> Chunk(uint32_t decoded, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  // The length counts both header words and the padded data: 5 data bytes give 8 + 5 + 3 = 16.
  Put32(c, static_cast<uint32_t>(8 + data.size() + (4 - data.size() % 4) % 4));
  Put32(c, decoded);
  c.insert(c.end(), data.begin(), data.end());
  Pad4(c);
  return c;
}
}  // namespace

std::vector<uint8_t> VexaSoundChunk(uint32_t decodedBytes, const std::vector<uint8_t>& frames) {
  return Chunk(decodedBytes, frames);
}

std::vector<uint8_t> CompressedChunk(const std::vector<uint8_t>& pcm, bool stereo, bool wide) {
  // k is the bytes per sample frame; each byte position (lane) has its own differences and
  // encoder.
  const uint32_t k = (stereo ? 2 : 1) * (wide ? 2 : 1);
  const size_t frames = pcm.size() / k;
  // Differences per byte lane, with the low byte's carry into the high byte.
  std::vector<std::vector<uint32_t>> diffs(k);
  for (size_t f = 1; f < frames; ++f)
    for (uint32_t ch = 0; ch < (stereo ? 2u : 1u); ++ch) {
      if (!wide) {
        const uint32_t b = ch;
        diffs[b].push_back((pcm[f * k + b] - pcm[(f - 1) * k + b]) & 255);
        continue;
      }
      const uint32_t b = 2 * ch;
      const uint32_t was = pcm[(f - 1) * k + b] | pcm[(f - 1) * k + b + 1] << 8;
      const uint32_t now = pcm[f * k + b] | pcm[f * k + b + 1] << 8;
      // A 16-bit difference is taken over the whole sample, then split: 0x00FF followed by 0x0100
      // gives 1, so lanes 1 and 0.
      const uint32_t d = (now - was) & 0xFFFF;
      diffs[b].push_back(d & 255);
      diffs[b + 1].push_back(d >> 8);
    }
  std::vector<uint8_t> bits = WithQELFile([&](QELFile* f) {
    // Header bits: a 1, then the stereo and 16-bit flags.
    QELFilePutBits(f, 1, 1);
    QELFilePutBits(f, stereo, 1);
    QELFilePutBits(f, wide, 1);
    std::vector<HuffEncoder*> enc(k);
    for (uint32_t b = 0; b < k; ++b) {
      enc[b] = HuffOpen(1);
      HuffSetOutput(enc[b], f);
      HuffInitStats(enc[b]);
      for (uint32_t d : diffs[b]) HuffAddStat(enc[b], d);
      HuffStartEncode(enc[b]);
    }
    // The first frame's bytes go raw, last lane first.
    for (uint32_t b = k; b-- > 0;)
      if (frames) QELFilePutBits(f, pcm[b], 8);
    // Then each later frame's differences, lanes in order.
    for (size_t i = 0; i + 1 < frames; ++i)
      for (uint32_t b = 0; b < k; ++b) HuffEncode(enc[b], diffs[b][i]);
    for (auto* e : enc) HuffClose(e);
  });
  // Only whole frames count: bytes past the last whole frame are dropped from the decoded size and
  // the data.
  return Chunk(static_cast<uint32_t>(frames * k), bits);
}

}  // namespace vexatest
