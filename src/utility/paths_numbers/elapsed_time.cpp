// GetElapsedTime: a readable duration such as "1 minute 5 seconds".
#include "common/api.h"
#include "qelutil.h"

namespace {

// Writes the decimal digits, the unit and a plural 's', ends the text and returns the terminator
// so a second part can follow; 10 digits hold any uint32_t.
char* AppendNumber(char* p, uint32_t value, const char* unit) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10u);
    value /= 10u;
  } while (value);
  // Only the value 1 is singular: 0 and 11 both get the 's'.
  bool one = n == 1 && digits[0] == '1';
  while (n) *p++ = digits[--n];
  for (const char* u = unit; *u; ++u) *p++ = *u;
  if (!one) *p++ = 's';
  *p = 0;
  return p;
}

}  // namespace

VEXA_EXTERN_C char* VEXA_WINAPI GetElapsedTime(char* text, uint32_t ms) {
  if (!text) return text;
  char* p = text;
  if (ms < 1000) {
    AppendNumber(p, ms, " millisecond");
  } else if (ms < 60000) {
    AppendNumber(p, ms / 1000, " second");
  } else if (ms < 3600000) {
    p = AppendNumber(p, ms / 60000, " minute");
    *p++ = ' ';
    // 65000 ms gives "1 minute 5 seconds"; from an hour on, the seconds are dropped.
    AppendNumber(p, (ms % 60000) / 1000, " second");
  } else {
    p = AppendNumber(p, ms / 3600000, " hour");
    *p++ = ' ';
    AppendNumber(p, (ms % 3600000) / 60000, " minute");
  }
  return text;
}
