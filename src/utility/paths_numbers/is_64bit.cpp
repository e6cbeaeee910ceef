// is_64bit: whether this 32-bit process runs on a 64-bit Windows.
#include "common/api.h"
#include "platform/path.h"
#include "qelutil.h"

VEXA_EXTERN_C uint32_t VEXA_WINAPI is_64bit(void) {
  static int cached = -1;
  if (cached < 0) {
    cached = 0;
    cached = plat::ProcessIsWow64() ? 1 : 0;
  }
  return static_cast<uint32_t>(cached);
}
