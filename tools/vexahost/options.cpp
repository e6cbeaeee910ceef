// What the host's commands share: numbers and fractions on the command line,
// refusals, and WAV sound handed to the encoder library's readers.
#include <cstring>

#include "host.h"

namespace vexahost {

// Adapts a WavSound, placed in the descriptor's userData, to the library's reader callback; the
// byte count read is returned as int32_t.
int32_t VEXA_WINAPI ReadSound(void*, void* userData, void* buffer, uint32_t bytes) {
  return static_cast<int32_t>(
      static_cast<WavSound*>(userData)->Read(static_cast<uint8_t*>(buffer), bytes));
}

// "N" alone means N/1 and "30000/1001" gives 30000 and 1001; zero, a value above 32 bits or a
// stray character refuses it, with n and d untouched; text must not be null.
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

// Exit code 2 is for a wrong command line, 1 (Fail) for a run that failed.
int Refuse(const std::string& text) {
  std::fprintf(stderr, "vexahost: %s\n", text.c_str());
  return 2;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "vexahost: %s\n", text.c_str());
  return 1;
}

int RefuseWithUsage(const std::string& text) {
  Refuse(text);
  PrintUsage(stderr);
  return 2;
}

// With wanted 2, {"a"} gives "only a was given" and {"a","b","c"} gives "c is one name too many".
std::string CountNames(const std::vector<std::string>& names, const std::string& takes,
                       size_t wanted) {
  if (names.size() == wanted) return {};
  if (names.size() < wanted)
    return takes + ": " + (names.empty() ? "none was given" : "only " + names[0] + " was given");
  return takes + ": " + names[wanted] + " is one name too many";
}

void Warn(const std::string& text) {
  std::fprintf(stderr, "vexahost: warning: %s\n", text.c_str());
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

std::string ShortSoundWarning(const std::string& name, const WavSound& wav, double seconds) {
  // bits / 8 is integer division; 44100 Hz stereo 16-bit gives 176400 bytes a second, so 1764000
  // bytes left hold 10 s, and 12 s wanted warns of 2.00 s of silence.
  const double bytesPerSecond = static_cast<double>(wav.rate) * wav.channels * (wav.bits / 8);
  const double held = static_cast<double>(wav.dataLeft) / bytesPerSecond;
  // Less than a hundredth of a second short is the rounding of the lengths.
  if (seconds - held < 0.005) return {};
  return name + " holds " + Seconds(held) + " of sound for " + Seconds(seconds) + ": " +
         Seconds(seconds - held) + " of silence is added after it";
}

}  // namespace vexahost
