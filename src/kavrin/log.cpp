/*
 * Writes debug lines to the platform's debug output only when the profile's Kavrin Debug setting
 * has low byte 1; before LogReadSetting has run, gLogging is -1 and nothing is written.
 */
#include "kavrin/log.h"

#include <string>

#include "platform/profile.h"

namespace vexa::kavrin {

namespace {
int gLogging = -1;  // -1 until the first open reads the setting
}

void LogReadSetting() {
  if (gLogging < 0) gLogging = (plat::ProfileGetInt("Kavrin", "Debug", 0) & 255) == 1;
}

void LogLine(const char* text, const char* value) {
  if (gLogging != 1) return;
  std::string line = text;
  if (value) line += value;
  line += "\r\n";
  plat::DebugOutput(line.c_str());
}

void LogNumber(const char* text, uint64_t value) {
  if (gLogging == 1) LogLine(text, std::to_string(value).c_str());
}

}  // namespace vexa::kavrin
