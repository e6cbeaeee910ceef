/*
 * Sorts a movie name from the list into one of three forms and fills in the path and offset to
 * open.
 */
#include "player/names.h"

#include <cstring>

#include "qelutil.h"

namespace {

// Decimal digits from p to the end; false when anything else is there or the
// value does not fit 63 bits.
bool ReadOffset(const char* p, uint64_t* value) {
  if (!*p) return false;
  uint64_t v = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Keeps v * 10 + 9 at most UINT64_MAX / 2, so every accepted value fits 63 bits.
    if (v > (UINT64_MAX / 2 - 9) / 10) return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
  }
  *value = v;
  return true;
}

}  // namespace

bool PlayerClassifyName(const char* name, PlayerName* out) {
  out->offset = 0;
  out->path[0] = 0;
  const size_t n = std::strlen(name);
  if (name[0] == ':' && ReadOffset(name + 1, &out->offset)) {
    out->kind = PlayerNameKind::kOwnFile;
    return true;
  }
  // The last bar is used, and the name only counts as this form when everything after it is
  // digits.
  const char* bar = std::strrchr(name, '|');
  if (bar && ReadOffset(bar + 1, &out->offset)) {
    out->kind = PlayerNameKind::kFileOffset;
    size_t len = static_cast<size_t>(bar - name);
    if (len >= sizeof out->path) return false;
    std::memcpy(out->path, name, len);
    out->path[len] = 0;
    return true;
  }
  out->kind = PlayerNameKind::kPlain;
  // Five bytes are kept for ".vxa" and its terminator even when the name already has an extension.
  if (n + 5 > sizeof out->path) return false;
  std::memcpy(out->path, name, n + 1);
  if (!HasExtension(out->path)) std::memcpy(out->path + n, ".vxa", 5);
  return true;
}
