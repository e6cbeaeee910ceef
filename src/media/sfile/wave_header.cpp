// The WAV header walk.
#include "media/sfile/wave_header.h"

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

}  // namespace

bool ParseWaveHeader(const WaveSource& s, WaveFormat* f, bool* damaged) {
  if (damaged) *damaged = false;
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
      uint8_t fmt[16];
      if (length < 16 || !ReadExact(s, body, fmt, 16)) {
        if (damaged) *damaged = body + length > s.size;
        return false;
      }
      if (Half(fmt) != 1) return false;  // PCM only
      f->channels = Half(fmt + 2);
      f->rate = Word(fmt + 4);
      f->bits = Half(fmt + 14);
      if (f->rate == 0 || (f->channels != 1 && f->channels != 2) || (f->bits != 8 && f->bits != 16))
        return false;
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
