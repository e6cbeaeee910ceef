// QELFile bit layer: byte transfers shifted through a partial byte, whole
// little-endian values with a fast path into the buffer, bit fields (least
// significant bit first) and alignment.
#include <cstring>

#include "utility/qel_file/qel_file.h"

using namespace vexa::qelfile;

namespace {

inline uint32_t Mask(uint32_t bits) {
  return bits >= 32 ? ~0u : (1u << bits) - 1u;
}

// Reads one byte ignoring the bit state; false past the end.
bool RawByte(QELFile* f, uint32_t* value) {
  uint8_t b = 0;
  bool got = QELFileGetNB(f, &b, 1) == 1;
  *value = b;
  return got;
}

void RawPutByte(QELFile* f, uint32_t value) {
  uint8_t b = static_cast<uint8_t>(value);
  QELFilePutNB(f, &b, 1);
}

// k little-endian bytes (k = 1, 2 or 4): straight from the buffer when it is
// ready for reading, no byte is held and they lie before the valid end.
uint32_t GetValue(QELFile* f, uint32_t k) {
  if (!f || !f->handle) return 0;
  if (f->buffer && f->mode == kModeRead && f->bitCount == 0 && f->position < f->validEnd &&
      f->validEnd - f->position >= k) {
    const uint8_t* p = f->buffer + f->position;
    f->position += k;
    uint32_t v = 0;
    for (uint32_t i = 0; i < k; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
  }
  uint8_t bytes[4] = {0, 0, 0, 0};
  QELFileGet(f, bytes, k);
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void PutValue(QELFile* f, uint32_t value, uint32_t k) {
  if (!f || !f->handle) return;
  if (f->buffer && f->mode == kModeWrite && f->bitCount == 0 && f->position < f->validEnd &&
      f->validEnd - f->position >= k) {
    uint8_t* p = f->buffer + f->position;
    for (uint32_t i = 0; i < k; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
    f->position += k;
    return;
  }
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  QELFilePut(f, bytes, k);
}

}  // namespace

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileGet(QELFile* f, void* out, uint32_t n) {
  uint32_t got = QELFileGetNB(f, out, n);
  if (got == 0 || f->bitCount == 0) return got;
  // c bits of the held byte are used: each output byte joins the rest of the
  // previous byte with the low bits of the next.
  uint32_t c = f->bitCount;
  auto* p = static_cast<uint8_t*>(out);
  uint32_t previous = f->bitByte;
  for (uint32_t i = 0; i < got; ++i) {
    uint32_t in = p[i];
    p[i] = static_cast<uint8_t>((previous >> c) | (in << (8 - c)));
    previous = in;
  }
  f->bitByte = previous;
  return got;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileGet8(QELFile* f) {
  return GetValue(f, 1);
}
VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileGet16(QELFile* f) {
  return GetValue(f, 2);
}
VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileGet32(QELFile* f) {
  return GetValue(f, 4);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileGetBits(QELFile* f, uint32_t n) {
  if (!f || !f->handle || n == 0) return 0;
  if (n > 32) n = 32;
  uint32_t whole = n / 8, d = n % 8, value = 0;
  if (whole == 1) value = QELFileGet8(f);
  if (whole == 2) value = QELFileGet16(f);
  if (whole == 3) value = GetValue(f, 3);
  if (whole == 4) value = QELFileGet32(f);
  if (d == 0) return value;
  BeginReading(f);
  // Past the end no byte is held: the missing bits read as 0 and the position
  // stays at the end.
  uint32_t c = f->bitCount, bits, g;
  if (c == 0) {  // no byte held: the bits come from a new byte alone
    bool got = RawByte(f, &g);
    bits = g & Mask(d);
    f->bitByte = got ? g : 0;
    f->bitCount = got ? d : 0;
  } else if (d > 8 - c) {
    bool got = RawByte(f, &g);
    bits = ((f->bitByte >> c) | (g << (8 - c))) & Mask(d);
    f->bitByte = got ? g : 0;
    f->bitCount = got ? (c + d) % 8 : 0;
  } else {
    bits = (f->bitByte >> c) & Mask(d);
    f->bitCount = (c + d) % 8;  // a byte used up leaves none held
  }
  return value | (bits << (8 * whole));
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFilePut(QELFile* f, const void* data, uint32_t n) {
  if (!f || !f->handle || !data || n == 0) return 0;
  if (f->mode != kModeWrite || f->bitCount == 0) return QELFilePutNB(f, data, n);
  // c bits are collected: each byte goes out joined with them.
  uint32_t c = f->bitCount;
  const auto* src = static_cast<const uint8_t*>(data);
  uint8_t chunk[1024];
  uint32_t done = 0;
  while (done < n) {
    uint32_t k = n - done < sizeof chunk ? n - done : static_cast<uint32_t>(sizeof chunk);
    uint32_t carry = f->bitByte;
    for (uint32_t i = 0; i < k; ++i) {
      uint32_t v = carry | (static_cast<uint32_t>(src[done + i]) << c);
      chunk[i] = static_cast<uint8_t>(v);
      carry = v >> 8;
    }
    f->bitByte = carry;
    uint32_t wrote = QELFilePutNB(f, chunk, k);
    done += wrote;
    if (wrote < k) break;
  }
  return done;
}

VEXA_EXTERN_C void VEXA_WINAPI QELFilePut8(QELFile* f, uint32_t v) {
  PutValue(f, v, 1);
}
VEXA_EXTERN_C void VEXA_WINAPI QELFilePut16(QELFile* f, uint32_t v) {
  PutValue(f, v, 2);
}
VEXA_EXTERN_C void VEXA_WINAPI QELFilePut32(QELFile* f, uint32_t v) {
  PutValue(f, v, 4);
}

VEXA_EXTERN_C void VEXA_WINAPI QELFilePutBits(QELFile* f, uint32_t value, uint32_t n) {
  if (!f || !f->handle || n == 0) return;
  if (n > 32) n = 32;
  uint32_t whole = n / 8, d = n % 8;
  if (whole) PutValue(f, value, whole);
  if (d == 0) return;
  BeginWriting(f);
  uint32_t c = f->bitCount;
  uint32_t v = f->bitByte | (((value >> (8 * whole)) & Mask(d)) << c);
  c += d;
  if (c >= 8) {
    RawPutByte(f, v);
    v >>= 8;
    c -= 8;
  }
  f->bitByte = v;
  f->bitCount = c;
}

VEXA_EXTERN_C void VEXA_WINAPI QELFileByteAlign(QELFile* f) {
  if (!f || !f->handle) return;
  if (f->mode == kModeWrite && f->bitCount) QELFilePutBits(f, 0, 8 - f->bitCount);
  f->bitCount = 0;
  f->bitByte = 0;
}

VEXA_EXTERN_C void VEXA_WINAPI QELFileAlign(QELFile* f, uint32_t n) {
  if (!f || !f->handle || n == 0) return;  // 0 names no multiple: nothing to do
  QELFileByteAlign(f);
  uint64_t pos = QELFileGetPos(f);
  uint32_t r = static_cast<uint32_t>(pos % n);
  if (r == 0) return;
  uint64_t target = pos + (n - r);
  uint64_t size = QELFileSize(f);
  if (target <= size) {
    QELFileSetPos(f, target);
    return;
  }
  QELFileSetPos(f, size);
  static const uint8_t zeros[256] = {};
  for (uint64_t left = target - size; left;) {
    uint32_t k =
        left < sizeof zeros ? static_cast<uint32_t>(left) : static_cast<uint32_t>(sizeof zeros);
    if (QELFilePutNB(f, zeros, k) < k) break;
    left -= k;
  }
}
