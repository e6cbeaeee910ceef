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
      "  vexahost mix INPUT.vxa OUTPUT.vxa [--fps N/D] [--delay N | --delay-ms N] [--offset N]"
      " [--remove ID]... [--wav FILE --track-id N --compression N]...\n"
      "\n"
      "INPUT: a .y4m file (8-bit 4:2:0), a raw BGRA file (needs --size and --fps), or a folder of\n"
      ".bmp files taken in name order (--fps). --lookahead: 2 to 64 frames (default 32). Each "
      "--wav\n"
      "adds one sound track; its --track-id (default: its number from 0; each track its own) and\n"
      "--compression follow it. --compression: below 100 the DCT kind, 100 and above the real-DFT\n"
      "kind; modulo 100 the level 0..99 (default 0, the best quality). The levels are steep: "
      "about\n"
      "0-10 is usable, and by level 20 a 3 kHz tone is silenced.\n"
      "decode writes only what it is told: the pictures (--y4m or --i420; - is the standard\n"
      "output) and, with --wav-prefix, one WAV file per sound track, PREFIX<id>.wav. mix\n"
      "rewrites a Vexa file's sound: a --wav whose id names a track replaces it, any other adds\n"
      "a track; --remove drops a track; --delay N puts N - 1 frames of silence (--delay-ms:\n"
      "milliseconds) before the new sound. mix may write over its INPUT.vxa; no other output\n"
      "may be a file the command reads (a picture input or a --wav).\n"
      "Exit codes: 0 done; 1 failed (an input missing or unreadable, an output not written);\n"
      "2 the command line is wrong.\n",
      out);
}

// Accepts only a non-empty run of decimal digits, with no sign, spaces or other characters; *value
// is written only on success, so the caller's earlier value survives a refusal.
bool ParseNumber(const char* text, uint64_t* value) {
  if (!text || !*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Refuses before the multiply whenever v * 10 + 9 could pass UINT64_MAX, so the value never
    // wraps.
    if (v > (UINT64_MAX - 9) / 10) return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
  }
  *value = v;
  return true;
}

}  // namespace vexahost

int main(int argc, char** argv) {
  // Help is checked before any command and answers with exit code 0 on the standard output; every
  // other way out of main without a command returns 2.
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    vexahost::PrintUsage(stdout);
    return 0;
  }
  // Each command gets only the arguments after its name (argc - 2, argv + 2), so its own loop
  // starts at its first option or name.
  if (argc >= 2 && !std::strcmp(argv[1], "encode")) return vexahost::Encode(argc - 2, argv + 2);
  if (argc >= 2 && !std::strcmp(argv[1], "decode")) return vexahost::Decode(argc - 2, argv + 2);
  if (argc >= 2 && !std::strcmp(argv[1], "mix")) return vexahost::MixTracks(argc - 2, argv + 2);
  // No arguments and an unknown first word both end here with exit code 2 and the usage on the
  // standard error.
  return vexahost::RefuseWithUsage(argc < 2 ? "no command: give encode, decode or mix"
                                            : std::string("unknown command ") + argv[1]);
}
