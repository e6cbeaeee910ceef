// A small valid file of each input kind, made by our own writers: the bases
// of the hostile-input table and the seeds of the input fuzz targets.
#pragma once
#include <cstdint>
#include <vector>

namespace inputtest {

struct Kind {
  const char* name;
  const char* extension;
  std::vector<uint8_t> (*make)();
  uint32_t base;  // where the kind's own bytes start in the file
  int32_t track;  // the sound input's track argument
  bool hasSound;  // the sound input delivers sound from it
};

enum KindId { kVexa, kVexaHeader, kVexaProgram, kKavrin, kFlic, kAvi, kWave, kRaw, kKindCount };
extern const Kind kKinds[kKindCount];

}  // namespace inputtest
