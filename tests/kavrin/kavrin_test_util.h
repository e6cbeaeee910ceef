// Shared helpers of the older-format tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kavrin/kavin.h"
#include "temp_dir.h"

namespace kavrintest {

// A stream written to a file of its own and opened by name.
struct OpenedStream {
  vexatest::TempDir dir;
  std::string name;
  KavinMovie* movie = nullptr;
  OpenedStream(const std::vector<uint8_t>& bytes, uint32_t readAhead = 0) {
    name = dir.File("clip.kvn");
    vexatest::WriteFileBytes(name, bytes.empty() ? static_cast<const void*>("") : bytes.data(),
                             bytes.size());
    movie = KavinOpen(name.c_str(), 0, readAhead);
  }
  ~OpenedStream() { KavinClose(movie); }
};

// Bytes of a bit sequence given as (value, bit count) fields, LSB first.
inline std::vector<uint8_t> Pack(const std::vector<std::pair<uint32_t, int>>& fields) {
  std::vector<uint8_t> out;
  size_t bit = 0;
  for (auto [value, n] : fields)
    for (int i = 0; i < n; ++i, ++bit) {
      if (bit / 8 >= out.size()) out.push_back(0);
      if ((value >> i) & 1) out[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
  return out;
}

}  // namespace kavrintest
