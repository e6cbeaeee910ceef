// Plain shared row writers.
#include <cstring>

#include "decoder/convert/row_copies.h"

// Copies every byte from start to end, partial pixels included, and returns the position just past
// them; when start equals end nothing is written and dest is returned.
uint8_t* VexaRowCopyBytes(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                          const uint8_t* end) {
  size_t n = size_t(end - start);
  std::memcpy(dest, start, n);
  return dest + n;
}

// Each whole kBytes pixel is written twice, side by side, and trailing bytes short of a pixel are
// dropped. With kBytes = 2 and 5 source bytes, 2 pixels give 8 bytes.
template <uint32_t kBytes>
uint8_t* VexaRowDoublePixels(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                             const uint8_t* end) {
  static_assert(kBytes == 1 || kBytes == 2 || kBytes == 4);
  for (; start + kBytes <= end; start += kBytes, dest += 2 * kBytes) {
    std::memcpy(dest, start, kBytes);
    std::memcpy(dest + kBytes, start, kBytes);
  }
  return dest;
}

// These explicit instantiations supply the three sizes that the header declares extern.
template uint8_t* VexaRowDoublePixels<1>(VexaRowContext*, uint8_t*, const uint8_t*, const uint8_t*);
template uint8_t* VexaRowDoublePixels<2>(VexaRowContext*, uint8_t*, const uint8_t*, const uint8_t*);
template uint8_t* VexaRowDoublePixels<4>(VexaRowContext*, uint8_t*, const uint8_t*, const uint8_t*);
