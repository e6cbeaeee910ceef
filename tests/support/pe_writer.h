// A test-side writer of small PE program files with a string-table resource
// (and optionally bytes appended after the image), for the appended-video
// marker tests.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexatest {

struct PeStrings {
  // String id -> text (ASCII). Ids 0-15 land in block 1, 16-31 in block 2.
  std::map<uint32_t, std::string> strings;
  bool pe32Plus = false;  // the 64-bit optional header form
};

// The bytes of the program file; `appended` follows the image.
std::vector<uint8_t> BuildPe(const PeStrings& spec, const std::vector<uint8_t>& appended = {});

}  // namespace vexatest
