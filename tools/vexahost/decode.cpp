// vexahost decode: a Vexa file through the decoder library, frame by frame,
// into I420 or Y4M pictures and one WAV file per sound track.
#include <memory>
#include <set>

#include "decode_loop.h"
#include "decoder/container/vexa_file_format.h"
#include "host.h"

namespace vexahost {

namespace {

// The decode's files: the pictures (Y4M or I420) and a WAV file per track.
class FileSink : public DecodeSink {
 public:
  std::FILE* pictures = nullptr;
  bool y4m = false;
  std::string picturesName;
  std::vector<std::unique_ptr<WavWriter>> wavs;  // per track slot; null: not written
  std::vector<std::string> wavNames;
  std::string failedName;  // the output whose write failed

  bool Picture(const uint8_t* i420, size_t bytes) override {
    if ((y4m && std::fputs("FRAME\n", pictures) < 0) ||
        std::fwrite(i420, 1, bytes, pictures) != bytes) {
      failedName = picturesName;
      return false;
    }
    return true;
  }
  bool Sound(uint32_t track, const void* pcm, uint32_t bytes) override {
    if (!wavs[track]->Write(pcm, bytes)) {
      failedName = wavNames[track];
      return false;
    }
    return true;
  }
  // Closes every file; false when one of them failed.
  bool Close() {
    bool ok = true;
    for (size_t t = 0; t < wavs.size(); ++t)
      if (wavs[t] && !wavs[t]->Close()) {
        ok = false;
        if (failedName.empty()) failedName = wavNames[t];
      }
    if (pictures && std::fclose(pictures) != 0) {
      ok = false;
      if (failedName.empty()) failedName = picturesName;
    }
    pictures = nullptr;
    return ok;
  }
  ~FileSink() override {
    if (pictures) std::fclose(pictures);
  }
};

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
  FileSink sink;
  sink.y4m = !y4m.empty();
  sink.picturesName = !y4m.empty() ? y4m : i420;
  const bool pictures = !sink.picturesName.empty() && w && h;
  if (!sink.picturesName.empty() && !pictures) {
    std::fprintf(stderr, "vexahost: %s holds no picture (it is %u x %u); %s is not written\n",
                 input.c_str(), w, h, sink.picturesName.c_str());
    failed = true;
  }

  // One WAV file per sound track, named by its id; a track whose id an
  // earlier track has gets its slot number too, so no file takes two tracks.
  std::vector<bool> chosen(m->trackCount, false);
  sink.wavs.resize(m->trackCount);
  sink.wavNames.resize(m->trackCount);
  std::vector<std::string> outputs;
  if (pictures) outputs.push_back(sink.picturesName);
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
      sink.wavNames[t] = name + ".wav";
      outputs.push_back(sink.wavNames[t]);
      chosen[t] = true;
    }
  }
  const std::string refused = CheckOutputs(outputs, {input});
  if (!refused.empty()) return Refuse(refused);

  if (pictures) {
    sink.pictures = std::fopen(sink.picturesName.c_str(), "wb");
    if (!sink.pictures) {
      std::fprintf(stderr, "vexahost: cannot write %s\n", sink.picturesName.c_str());
      return 1;
    }
    if (sink.y4m)
      std::fprintf(sink.pictures, "YUV4MPEG2 W%u H%u F%u:%u Ip A1:1 C420jpeg\n", w, h,
                   m->fileRateNumerator, m->fileRateDenominator);
  }
  for (uint32_t t = 0; t < m->trackCount; ++t) {
    if (!chosen[t]) continue;
    uint32_t channels = 1;
    TrackHasSound(m, t, &channels);
    sink.wavs[t] = std::make_unique<WavWriter>();
    if (!sink.wavs[t]->Open(sink.wavNames[t], m->trackFlags[t] & kVexaTrackRateMask, channels)) {
      std::fprintf(stderr, "vexahost: cannot write %s\n", sink.wavNames[t].c_str());
      sink.Close();
      return 1;
    }
  }

  const DecodeOutcome outcome = DecodeMovie(m, pictures, chosen, sink);
  const bool closed = sink.Close();
  if (outcome.failed || !closed) {
    const std::string why =
        !outcome.error.empty() ? outcome.error : "writing " + sink.failedName + " failed";
    std::fprintf(stderr, "vexahost: %s: %s; %u of %u frames were written\n", input.c_str(),
                 why.c_str(), outcome.frames, m->frameCount);
    failed = true;
  }
  return failed ? 1 : 0;
}

}  // namespace vexahost
