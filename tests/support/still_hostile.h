// Small still-image files that state a size their bytes cannot back: one per
// size field of each kind the still-image kit reads (sides, depth, run-length
// data, chunk and segment lengths, scan counts, directory counts), each with
// the kit's answer, beside a small valid file of each kind (answer 0) that
// shows the writer makes what the readers take.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vexatest {

struct HostileStill {
  const char* extension;  // ".bmp", ".pcx", ".tga", ".jpg", ".png", ".gif", ".tif"
  std::string what;
  std::vector<uint8_t> bytes;
  int32_t answer;  // of the information call and the loaders
};

std::vector<HostileStill> HostileStills();

// A grey JPEG of width x height in `scans` scans (each a whole baseline scan
// of flat blocks), as a file with that many scans would be walked.
std::vector<uint8_t> GreyJpeg(uint32_t width, uint32_t height, uint32_t scans,
                              uint32_t dataBytes = 0);

}  // namespace vexatest
