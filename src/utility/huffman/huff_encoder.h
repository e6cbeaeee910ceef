// HuffEncoder: Huffman codes built from symbol counts, the code's tree written
// as a tree stream into a QELFile, then symbols written with that code. 8-bit
// symbols, or 16-bit symbols whose leaf values are coded with two 8-bit codes
// and which may stand in for a repeat of one of the last three symbols by one
// of three escape values. The exports are declared in qelutil.h.
#pragma once
#include <cstdint>

#include "common/api.h"
#include "qelutil.h"

struct HuffEncoder {
  uint32_t bytesCoded;  // +1 per HuffEncode (8-bit), +2 (16-bit); cleared by HuffStartEncode
  uint32_t bitsCoded;   // + code length per HuffEncode; cleared by HuffStartEncode
  QELFile* output;      // receives every bit
  HuffEncoder* low;     // 16-bit mode: the 8-bit encoder of low bytes; null in 8-bit mode
  HuffEncoder* high;    // 16-bit mode: the 8-bit encoder of high bytes
  uint32_t recent[3];   // the last three distinct symbols, most recent first
  uint32_t escapes[3];  // statistics: repeats of each recent value; then the escape symbols
  uint32_t* codes;      // per symbol: the counts until HuffStartEncode, then the codes
  uint8_t* lengths;     // per symbol: code length; 255 = an escape without a code
  uint8_t hasStatistics;
  uint8_t codeTooLong;  // a code would have exceeded 30 bits
};

namespace vexa::huff {
constexpr uint32_t kMaxCodeBits = 30;
constexpr uint8_t kNoCode = 255;
// Escapes repeated at most this often get no code.
constexpr uint32_t kEscapeMinRepeats = 31;
inline uint32_t SymbolCount(const HuffEncoder* e) {
  return e->low ? 65536u : 256u;
}
}  // namespace vexa::huff
