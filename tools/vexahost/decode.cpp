// vexahost decode: a Vexa file through the decoder library, frame by frame,
// into I420 or Y4M pictures and one WAV file per sound track.
#include <memory>
#include <set>

#include "decode_files.h"
#include "decode_loop.h"
#include "decoder/container/vexa_file_format.h"
#include "host.h"

namespace vexahost {

namespace {

struct MovieCloser {
  void operator()(VexaMovie* m) const { VexaMovieClose(m); }
};

}  // namespace

int Decode(int argc, char** argv) {
  std::string y4m, i420, wavPrefix;
  std::vector<std::string> positional;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--y4m" || a == "--i420" || a == "--wav-prefix") {
      if (!value || !*value)
        return Refuse(a + (a == "--wav-prefix" ? " takes a prefix" : " takes a file"));
      (a == "--y4m" ? y4m : a == "--i420" ? i420 : wavPrefix) = value;
      ++i;
    } else if (a.size() > 1 && a[0] == '-') {
      return RefuseWithUsage("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  const std::string counted = CountNames(positional, "decode takes one INPUT.vxa", 1);
  if (!counted.empty()) return RefuseWithUsage(counted);
  if (!y4m.empty() && !i420.empty())
    return RefuseWithUsage("decode writes one picture file: give either --y4m or --i420");
  const std::string& input = positional[0];
  if (y4m.empty() && i420.empty() && wavPrefix.empty())
    return Refuse(
        "decode writes nothing unless told where: give --y4m OUT.y4m or --i420 OUT.yuv, "
        "and --wav-prefix PREFIX for the sound");
  // No sound outputs (no track is selected), no read-ahead thread, no scaling.
  std::unique_ptr<VexaMovie, MovieCloser> movie(VexaMovieOpen(
      input.c_str(), kVexaOpenNoReadThread | kVexaOpenNeverSkip | (7u << kVexaOpenScaleShift)));
  VexaMovie* m = movie.get();
  if (!m) {
    std::fprintf(stderr, "vexahost: %s: %s\n", input.c_str(), VexaGetErrorText());
    return 1;
  }
  const uint32_t w = m->decodedWidth, h = m->decodedHeight;
  bool failed = false;
  DecodeOutputs outputs;
  outputs.y4m = !y4m.empty();
  const std::string picturesName = !y4m.empty() ? y4m : i420;
  if (!picturesName.empty() && w && h) outputs.pictures = picturesName;
  if (!picturesName.empty() && outputs.pictures.empty()) {
    std::fprintf(stderr, "vexahost: %s holds no picture (it is %u x %u); %s is not written\n",
                 input.c_str(), w, h, picturesName.c_str());
    failed = true;
  }

  // One WAV file per sound track, named by its id; a track whose id an
  // earlier track has gets its slot number too, so no file takes two tracks.
  outputs.wavs.resize(m->trackCount);
  std::vector<std::string> names, labels;  // each output, and what the user named it by
  if (!outputs.pictures.empty()) {
    names.push_back(outputs.pictures);
    labels.push_back((outputs.y4m ? "--y4m " : "--i420 ") + outputs.pictures);
  }
  if (!wavPrefix.empty()) {
    std::set<uint32_t> ids;
    for (uint32_t t = 0; t < m->trackCount; ++t) {
      uint32_t channels = 0;
      if (!TrackHasSound(m, t, &channels)) continue;
      const uint32_t id = m->trackIds[t];
      std::string name = wavPrefix + std::to_string(id);
      if (!ids.insert(id).second) {
        name += "-" + std::to_string(t);
        Warn("track " + std::to_string(t) + " has the id " + std::to_string(id) +
             " of an earlier track; its sound goes to " + name + ".wav");
      }
      outputs.wavs[t] = name + ".wav";
      names.push_back(outputs.wavs[t]);
      labels.push_back("--wav-prefix " + wavPrefix + " (track " + std::to_string(t) + "'s sound, " +
                       outputs.wavs[t] + ")");
    }
  }
  const std::string refused = CheckOutputs(names, {input}, labels);
  if (!refused.empty()) return Refuse(refused);
  if (WriteDecode(m, input, outputs, MakeOutputFile) != 0) failed = true;
  return failed ? 1 : 0;
}

}  // namespace vexahost
