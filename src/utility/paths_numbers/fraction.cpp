// atofr and GCDNums: the number and fraction parser of the switch line.
#include "utility/switches/switch_line.h"
#include "utility/switches/text_chars.h"

namespace vexa::text {

uint32_t Gcd(uint32_t a, uint32_t b) {
  if (a == 0 || b == 0) return 0;
  while (b != 0) {
    uint32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Reduces an unsigned pair (the parser's own, before any sign is applied).
static void ReduceUnsigned(uint32_t& n, uint32_t& d) {
  for (;;) {
    uint32_t g = Gcd(n, d);
    if (g <= 1) return;
    n /= g;
    d /= g;
  }
}

// Digits, then an optional '.' and more digits: N / D with wrapping arithmetic.
static const char* ParseDecimal(const char* p, uint32_t& n, uint32_t& d) {
  n = 0;
  d = 1;
  while (IsDigit(*p)) n = n * 10u + static_cast<uint32_t>(*p++ - '0');
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) {
      d *= 10u;
      n = n * 10u + static_cast<uint32_t>(*p++ - '0');
    }
  }
  ReduceUnsigned(n, d);
  return p;
}

}  // namespace vexa::text

using namespace vexa::text;

// GCD of the magnitudes, so that a host's negative numerator is reduced with
// its sign kept (the parser itself reduces before negating).
VEXA_EXTERN_C void VEXA_WINAPI GCDNums(int32_t* numerator, int32_t* denominator) {
  if (!numerator || !denominator) return;
  for (;;) {
    int32_t n = *numerator, d = *denominator;
    uint32_t un = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    uint32_t ud = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
    uint32_t g = Gcd(un, ud);
    if (g <= 1) return;
    un /= g;
    ud /= g;
    *numerator = static_cast<int32_t>(n < 0 ? 0u - un : un);
    *denominator = static_cast<int32_t>(d < 0 ? 0u - ud : ud);
  }
}

VEXA_EXTERN_C const char* VEXA_WINAPI atofr(const char* text, int32_t* numerator,
                                            int32_t* denominator) {
  int32_t scratchN, scratchD;
  if (!numerator) numerator = &scratchN;
  if (!denominator) denominator = &scratchD;
  if (!text) {
    *numerator = 0;
    *denominator = 1;
    return text;
  }
  const char* p = text;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  uint32_t n, d;
  p = ParseDecimal(p, n, d);
  if (*p == ';') {
    ++p;
    if (IsDigit(*p)) {
      uint32_t m, e;
      p = ParseDecimal(p, m, e);
      n *= e;
      d *= m;
      ReduceUnsigned(n, d);
    }
  }
  *numerator = static_cast<int32_t>(negative ? 0u - n : n);
  *denominator = static_cast<int32_t>(d == 0 ? 1u : d);
  return p;
}
