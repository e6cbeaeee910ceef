// Decimal texts: U32toa, atoU32, CommaNum, and the frame-rate codes.
#include <cstring>

#include "common/api.h"
#include "qelutil.h"
#include "utility/switches/text_chars.h"

using namespace vexa::text;

VEXA_EXTERN_C char* VEXA_WINAPI U32toa(char* text, uint32_t value) {
  if (!text) return text;
  char* p = text;
  uint32_t magnitude = value;
  if (value >= 0x80000000u) {  // read as a signed 32-bit number
    *p++ = '-';
    magnitude = 0u - value;
  }
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude);
  while (n) *p++ = digits[--n];
  *p = 0;
  return p;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI atoU32(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t value = 0;
  while (IsDigit(*p)) value = value * 10u + static_cast<uint32_t>(*p++ - '0');
  return negative ? 0u - value : value;
}

VEXA_EXTERN_C char* VEXA_WINAPI CommaNum(char* text, uint64_t value) {
  if (!text) return text;
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10u);
    value /= 10u;
  } while (value);
  char* p = text;
  while (n) {
    *p++ = digits[--n];
    if (n && n % 3 == 0) *p++ = ',';
  }
  *p = 0;
  return text;
}

// Codes: above 0 milliseconds per frame; -1..-1500 whole frames per second;
// below -1500 hundredths of frames per second. Any non-zero rate is at least 5.
VEXA_EXTERN_C int32_t VEXA_WINAPI MakeFrameRate(int32_t code) {
  if (code == 0) return 0;
  int64_t rate;
  if (code > 0)
    rate = 100000 / code;
  else if (code >= -1500)
    rate = -100 * static_cast<int64_t>(code);
  else
    rate = -static_cast<int64_t>(code);
  if (rate > INT32_MAX) rate = INT32_MAX;
  if (rate < 5) rate = 5;
  return static_cast<int32_t>(rate);
}
