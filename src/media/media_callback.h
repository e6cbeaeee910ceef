// The media callback: the host function every media reader and writer reports
// through, with a text and a kind (0 progress, 1 information, 2 error,
// 3 overwrite refused with a null text, 4 warning). It may be null.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "common/api.h"
#include "qelutil.h"  // MediaCallback

namespace vexa::media {

constexpr uint32_t kReportProgress = 0;
constexpr uint32_t kReportInformation = 1;
constexpr uint32_t kReportError = 2;
constexpr uint32_t kReportOverwriteRefused = 3;
constexpr uint32_t kReportWarning = 4;

// Sends one report when there is a callback; returns its result (0 without one).
inline int32_t Report(MediaCallback callback, const char* text, uint32_t kind) {
  return callback ? callback(text, kind) : 0;
}

// Report with a printf-style text (cut at 2399 characters).
__attribute__((format(printf, 3, 4))) inline int32_t ReportFormatted(MediaCallback callback,
                                                                     uint32_t kind,
                                                                     const char* format, ...) {
  if (!callback) return 0;
  char text[2400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return callback(text, kind);
}

}  // namespace vexa::media
