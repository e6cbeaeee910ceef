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
  std::string input, y4m, i420, wavPrefix;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--y4m" && hasValue) {
      y4m = argv[++i];
    } else if (a == "--i420" && hasValue) {
      i420 = argv[++i];
    } else if (a == "--wav-prefix" && hasValue) {
      wavPrefix = argv[++i];
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      PrintUsage(stderr);
      return 2;
    }
  }
  if (input.empty() || (!y4m.empty() && !i420.empty())) {
    PrintUsage(stderr);
    return 2;
  }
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
