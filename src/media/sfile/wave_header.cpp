// The WAV header walk.
#include "media/sfile/wave_header.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vexa::sfile {
namespace {

constexpr uint32_t Tag(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

uint32_t Word(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint32_t Half(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

bool ReadExact(const WaveSource& s, uint64_t position, uint8_t* to, uint32_t n) {
  return position + n <= s.size && s.read(s.context, position, to, n) == n;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The extensible form's sub-format: a format tag in the first four bytes of
// a GUID whose other twelve are these.
constexpr uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                        0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

const char* FormatName(uint32_t tag) {
  switch (tag) {
    case 0x0002:
    case 0x0011:
      return "ADPCM";
    case 0x0003:
      return "IEEE float";
    case 0x0006:
      return "A-law";
    case 0x0007:
      return "mu-law";
    case 0x0050:
      return "MPEG audio";
    case 0x0055:
      return "MPEG layer 3";
    case 0x2000:
      return "AC-3";
    default:
      return "coded";
  }
}

// Names what the format chunk holds, for a refusal; false, to be returned.
__attribute__((format(printf, 3, 4))) bool Refuse(char* out, size_t size, const char* format, ...) {
  if (out && size) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, size, format, args);
    va_end(args);
  }
  return false;
}

// The format chunk: fills the format, or names why it is not read.
bool ReadFormat(const WaveSource& s, uint64_t body, uint32_t length, WaveFormat* f, char* refused,
                size_t refusedSize) {
  uint8_t fmt[40];
  if (length < 16 || !ReadExact(s, body, fmt, 16)) return false;
  uint32_t tag = Half(fmt);
  f->channels = Half(fmt + 2);
  f->rate = Word(fmt + 4);
  f->bits = Half(fmt + 14);
  f->validBits = f->bits;
  const bool extensible = tag == kFormatExtensible;
  if (extensible) {
    // cbSize of at least 22: valid bits, the channel mask and the sub-format.
    if (length < 40 || !ReadExact(s, body, fmt, 40) || Half(fmt + 16) < 22)
      return Refuse(refused, refusedSize, "an extensible format without its sub-format");
    if (Half(fmt + 18) != 0) f->validBits = Half(fmt + 18);
    const uint8_t* guid = fmt + 24;
    if (std::memcmp(guid + 4, kSubFormatTail, sizeof kSubFormatTail) != 0)
      return Refuse(refused, refusedSize,
                    "the extensible sub-format {%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                    Word(guid), Half(guid + 4), Half(guid + 6), guid[8], guid[9], guid[10],
                    guid[11], guid[12], guid[13], guid[14], guid[15]);
    tag = Word(guid);
  }
  const char* form = extensible ? "extensible " : "";
  if (tag != kFormatPcm)
    return Refuse(refused, refusedSize, "%s%s (format 0x%04X)", form, FormatName(tag), tag);
  // A rate of 0 has no sound to convert: refused as no WAV at all.
  if (f->rate == 0) return false;
  if ((f->channels != 1 && f->channels != 2) ||
      (f->bits != 8 && f->bits != 16 && f->bits != 24 && f->bits != 32) || f->validBits == 0 ||
      f->validBits > f->bits)
    return Refuse(refused, refusedSize, "%s%u-channel %u-bit PCM (%u valid bits)", form,
                  f->channels, f->bits, f->validBits);
  return true;
}

}  // namespace

bool ParseWaveHeader(const WaveSource& s, WaveFormat* f, bool* damaged, char* refused,
                     size_t refusedSize) {
  if (damaged) *damaged = false;
  if (refused && refusedSize) refused[0] = 0;
  uint8_t head[12];
  if (!ReadExact(s, 0, head, 12)) return false;
  if (Word(head) != Tag('R', 'I', 'F', 'F') || Word(head + 8) != Tag('W', 'A', 'V', 'E'))
    return false;
  uint64_t pos = 12;
  bool haveFormat = false;
  uint8_t chunk[8];
  // Every chunk moves the walk on by at least its 8 header bytes, and the
  // walk ends at the end of the file: it always ends.
  while (ReadExact(s, pos, chunk, 8)) {
    const uint32_t id = Word(chunk), length = Word(chunk + 4);
    const uint64_t body = pos + 8;
    if (!haveFormat && id == Tag('f', 'm', 't', ' ')) {
      // A format chunk that runs past the file's end is damage.
      if (length < 16 || body + 16 > s.size) {
        if (damaged) *damaged = body + length > s.size;
        return false;
      }
      if (!ReadFormat(s, body, length, f, refused, refusedSize)) return false;
      haveFormat = true;
      pos = body + length;  // the format chunk's length is not rounded up
      if (pos > s.size) {
        if (damaged) *damaged = true;
        return false;
      }
      continue;
    }
    if (haveFormat && id == Tag('d', 'a', 't', 'a')) {
      f->dataStart = body;
      const uint64_t held = s.size - body;
      f->dataBytes = length < held ? length : held;
      return true;
    }
    pos = body + length + (length & 1);
    // A chunk that runs past the file's end (its pad byte may be missing).
    if (pos > s.size + 1) {
      if (damaged) *damaged = true;
      return false;
    }
    if (pos > s.size) return false;
  }
  return false;
}

}  // namespace vexa::sfile
