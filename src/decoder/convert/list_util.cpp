// The selector list of the utility library's build: the 32-bit formats 3-6
// only; 24-bit and every other format convert nothing.
#include "decoder/convert/select.h"

namespace {

bool Is32(uint32_t flags) {
  return (flags & 15) >= 3 && (flags & 15) <= 6;
}

int SelectRgbSse2(VexaConverterState& st, uint32_t flags, bool alpha) {
  return Is32(flags) ? VexaSelectRgbSse2(st, flags, alpha) : 0;
}

int SelectRgb(VexaConverterState& st, uint32_t flags, bool alpha) {
  return Is32(flags) ? VexaSelectRgb(st, flags, alpha) : 0;
}

}  // namespace

const VexaConverterSelector kVexaConverterSelectors[] = {VexaSelectRgb32AlphaSse2, SelectRgbSse2,
                                                         VexaSelectRgb32Alpha, SelectRgb, nullptr};
