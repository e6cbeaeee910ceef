// The media callback: the host function every media reader and writer reports
// through, with a text and a kind (0 progress, 1 information, 2 error,
// 3 overwrite refused with a null text, 4 warning). It may be null.
#pragma once
#include <cstdint>

#include "common/api.h"
#include "qelutil.h"  // MediaCallback

namespace vexa::media {

constexpr int32_t kReportProgress = 0;
constexpr int32_t kReportInformation = 1;
constexpr int32_t kReportError = 2;
constexpr int32_t kReportOverwriteRefused = 3;
constexpr int32_t kReportWarning = 4;

// Sends one report when there is a callback; returns its result (0 without one).
inline int32_t Report(MediaCallback callback, const char* text, int32_t kind) {
  return callback ? callback(text, kind) : 0;
}

}  // namespace vexa::media
