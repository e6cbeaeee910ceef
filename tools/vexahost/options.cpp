// What the host's commands share: numbers and fractions on the command line,
// refusals, and WAV sound handed to the encoder library's readers.
#include <cstring>

#include "host.h"

namespace vexahost {

int32_t VEXA_WINAPI ReadSound(void*, void* userData, void* buffer, uint32_t bytes) {
  return static_cast<int32_t>(static_cast<WavSound*>(userData)->Read(static_cast<uint8_t*>(buffer), bytes));
}

bool ParseFraction(const char* text, uint32_t* n, uint32_t* d) {
  const char* slash = std::strchr(text, '/');
  uint64_t a = 0, b = 1;
  if (slash) {
    const std::string first(text, slash);
    if (!ParseNumber(first.c_str(), &a) || !ParseNumber(slash + 1, &b)) return false;
  } else if (!ParseNumber(text, &a)) {
    return false;
  }
  if (a == 0 || b == 0 || a > 0xFFFFFFFFu || b > 0xFFFFFFFFu) return false;
  *n = static_cast<uint32_t>(a);
  *d = static_cast<uint32_t>(b);
  return true;
}

int Refuse(const std::string& text) {
  std::fprintf(stderr, "vexahost: %s\n", text.c_str());
  return 2;
}


}  // namespace vexahost
