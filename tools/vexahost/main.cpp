// vexahost: encodes pictures and WAV sound into a Vexa file through the
// encoder library, and decodes a Vexa file into I420 or Y4M and WAV.
#include <cstring>

#include "host.h"

namespace vexahost {

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage:\n"
      "  vexahost encode INPUT OUTPUT.vxa [--size WxH] [--fps N/D] [--kbps N | --bytes-per-frame N]"
      " [--key N] [--workers N] [--lookahead N] [--gray] [--alpha]"
      " [--wav FILE --track-id N --compression N]...\n"
      "  vexahost decode INPUT.vxa [--y4m OUT.y4m | --i420 OUT.yuv] [--wav-prefix PREFIX]\n"
      "\n"
      "INPUT: a .y4m file (4:2:0), a raw BGRA file (needs --size and --fps), or a folder of\n"
      ".bmp files taken in name order (--fps). Each --wav adds one sound track; its --track-id\n"
      "(default: its number from 0) and --compression (default 0: DCT kind, best quality;\n"
      "100 and above: real-DFT kind; modulo 100: level 0..99) follow it. decode writes one WAV\n"
      "per sound track, PREFIX<id>.wav.\n",
      out);
}

bool ParseNumber(const char* text, uint64_t* value) {
  if (!text || !*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    if (v > (UINT64_MAX - 9) / 10) return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
  }
  *value = v;
  return true;
}

}  // namespace vexahost

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    vexahost::PrintUsage(stdout);
    return 0;
  }
  if (argc >= 2 && !std::strcmp(argv[1], "encode")) return vexahost::Encode(argc - 2, argv + 2);
  if (argc >= 2 && !std::strcmp(argv[1], "decode")) return vexahost::Decode(argc - 2, argv + 2);
  vexahost::PrintUsage(stderr);
  return 2;
}
