// vexahost mix: a Vexa file's sound tracks replaced, removed or added from
// WAV files, its pictures copied, through the encoder library's VexaMix.
#include <cstring>

#include "host.h"
#include "vexamake.h"

namespace vexahost {

namespace {

bool g_failed = false;

int32_t VEXA_WINAPI MixProgress(int32_t kind, void*, const char* text) {
  if (kind == 2) {
    std::fprintf(stderr, "vexahost: %s\n", text ? text : "error");
    g_failed = true;
  }
  return 0;
}

}  // namespace

int MixTracks(int argc, char** argv) {
  std::vector<std::string> positional;
  uint32_t num = 0, den = 0;
  int64_t delay = 0;
  uint64_t offset = 0;
  struct Track {
    std::string wav;  // empty: remove
    uint32_t id = 0, compression = 0;
  };
  std::vector<Track> tracks;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    uint64_t v = 0;
    auto number = [&](uint64_t limit) {
      if (!ParseNumber(value, &v) || v > limit) return false;
      ++i;
      return true;
    };
    if (a == "--fps") {
      if (!value || !ParseFraction(value, &num, &den)) return Refuse("--fps takes N/D");
      ++i;
    } else if (a == "--delay") {
      if (!number(0x7FFFFFFF)) return Refuse("--delay takes a number of frames + 1");
      delay = static_cast<int64_t>(v);
    } else if (a == "--delay-ms") {
      if (!number(0x7FFFFFFF)) return Refuse("--delay-ms takes milliseconds");
      delay = -static_cast<int64_t>(v);
    } else if (a == "--offset") {
      if (!number(0xFFFFFFFFu)) return Refuse("--offset takes a byte offset");
      offset = v;
    } else if (a == "--remove") {
      if (!number(0xFFFFFFFFu)) return Refuse("--remove takes a track id");
      Track t;
      t.id = static_cast<uint32_t>(v);
      tracks.push_back(t);
    } else if (a == "--wav") {
      if (!value) return Refuse("--wav takes a file");
      Track t;
      t.wav = value;
      t.id = static_cast<uint32_t>(tracks.size());
      tracks.push_back(t);
      ++i;
    } else if (a == "--track-id" || a == "--compression") {
      if (tracks.empty() || tracks.back().wav.empty()) return Refuse(a + " follows the --wav it belongs to");
      if (!number(0xFFFFFFFFu)) return Refuse(a + " takes a number");
      (a == "--track-id" ? tracks.back().id : tracks.back().compression) = static_cast<uint32_t>(v);
    } else if (a.size() > 1 && a[0] == '-') {
      PrintUsage(stderr);
      return Refuse("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) {
    PrintUsage(stderr);
    return 2;
  }
  if (tracks.empty()) return Refuse("mix needs a --wav or a --remove");

  std::string error;
  std::vector<WavSound> sounds(tracks.size());
  std::vector<VexaTrackDescriptor> descriptors(tracks.size());
  for (size_t t = 0; t < tracks.size(); ++t) {
    VexaTrackDescriptor& d = descriptors[t];
    d.id = tracks[t].id;
    d.rate = 1;  // unused until the library marks it
    if (tracks[t].wav.empty()) continue;
    if (!OpenWav(tracks[t].wav, &sounds[t], &error)) return Refuse(error);
    d.rate = sounds[t].rate;
    d.bits = sounds[t].bits;
    d.channels = sounds[t].channels;
    d.compression = tracks[t].compression;
    d.userData = &sounds[t];
    d.reader = ReadSound;
  }
  const uint32_t size =
      VexaMix(positional[0].c_str(), positional[1].c_str(), static_cast<uint32_t>(offset), num, den,
              static_cast<int32_t>(delay), static_cast<uint32_t>(descriptors.size()),
              descriptors.data(), MixProgress);
  if (!size || g_failed) return 1;
  std::fprintf(stderr, "vexahost: %u bytes\n", size);
  return 0;
}

}  // namespace vexahost
