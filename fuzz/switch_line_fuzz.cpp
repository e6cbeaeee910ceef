// Fuzz target for the switch-line parser: any text goes through cancelling,
// every getter form, word popping and the fraction parser. Buffers are exactly
// as long as the line (the functions' contract), so any write past them is
// caught; the line may only ever get shorter.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/api.h"
#include "qelutil.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  // The first byte picks the letters asked for; the rest is the line.
  uint8_t pick = data[0];
  size_t n = size - 1;
  std::unique_ptr<char[]> line(new char[n + 1]);
  std::memcpy(line.get(), data + 1, n);
  line[n] = 0;
  size_t length = std::strlen(line.get());
  std::unique_ptr<char[]> value(new char[length + 1]);
  auto shorter = [&](size_t& before) {
    size_t now = std::strlen(line.get());
    Check(now <= before);
    before = now;
  };

  RemoveMinusSwitches(line.get());
  shorter(length);
  const char letters[] = "LFOXNQ";
  for (int round = 0; round < 4; ++round) {
    char letter = letters[(pick >> round) % 6];
    GetSwitch(line.get(), letter);
    shorter(length);
    GetSwitchNum(line.get(), letter, 0);
    shorter(length);
    int32_t num = 0, den = 0;
    GetSwitchFractional(line.get(), letter, &num, &den, 1, 1);
    shorter(length);
    Check(den != 0);
    GetSwitchStr(line.get(), letter, value.get(), "");
    Check(std::strlen(value.get()) <= length);
    shorter(length);
  }
  int32_t num = 0, den = 0;
  const char* end = atofr(line.get(), &num, &den);
  Check(end >= line.get() && end <= line.get() + length && den != 0);
  GCDNums(&num, &den);
  while (length) {
    if (pick & 1)
      GetAndRemoveFirstQuoted(value.get(), line.get());
    else
      GetAndRemoveFirst(value.get(), line.get());
    size_t before = length;
    shorter(length);
    if (length == before) break;  // nothing left to pop
  }
  Trim(line.get());
  return 0;
}
