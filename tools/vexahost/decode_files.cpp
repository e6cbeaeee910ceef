// vexahost decode's files: pictures and WAV files through output files; on a
// failed write, the files it made are removed.
#include "decode_files.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "decode_loop.h"
#include "decoder/container/vexa_file_format.h"

namespace vexahost {

namespace {

class FileSink : public DecodeSink {
 public:
  std::unique_ptr<OutputFile> pictures;
  bool y4m = false;
  std::string picturesName;
  std::vector<std::unique_ptr<WavWriter>> wavs;  // per track slot; null: not written
  std::vector<std::string> wavNames;
  std::vector<std::string> created;  // every file made so far
  std::string failedName;            // the output whose write failed

  bool Picture(const uint8_t* i420, size_t bytes) override {
    if ((y4m && pictures->Append("FRAME\n", 6) != 6) || pictures->Append(i420, bytes) != bytes) {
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
    wavs.clear();
    if (pictures && !pictures->Close()) {
      ok = false;
      if (failedName.empty()) failedName = picturesName;
    }
    pictures.reset();
    return ok;
  }
  // Closes and removes every file made (only plain files: a device named as
  // an output stays).
  void Remove() {
    Close();
    for (const std::string& name : created) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(name, ec)) std::filesystem::remove(name, ec);
    }
  }
};

}  // namespace

int WriteDecode(VexaMovie* m, const std::string& input, const DecodeOutputs& outputs,
                OutputFileMaker make) {
  FileSink sink;
  sink.y4m = outputs.y4m;
  sink.picturesName = outputs.pictures;
  sink.wavNames = outputs.wavs;
  sink.wavNames.resize(m->trackCount);
  sink.wavs.resize(m->trackCount);
  auto cannot = [&](const std::string& name) {
    std::fprintf(stderr, "vexahost: cannot write %s\n", name.c_str());
    sink.Remove();
    return 1;
  };
  const bool pictures = !outputs.pictures.empty();
  if (pictures) {
    sink.pictures = make(outputs.pictures);
    if (!sink.pictures) return cannot(outputs.pictures);
    sink.created.push_back(outputs.pictures);
    if (sink.y4m) {
      char header[160];
      const int n = std::snprintf(header, sizeof header,
                                  "YUV4MPEG2 W%u H%u F%u:%u Ip A1:1 C420jpeg\n", m->decodedWidth,
                                  m->decodedHeight, m->fileRateNumerator, m->fileRateDenominator);
      if (sink.pictures->Append(header, static_cast<size_t>(n)) != static_cast<size_t>(n))
        return cannot(outputs.pictures);
    }
  }
  std::vector<bool> chosen(m->trackCount, false);
  for (uint32_t t = 0; t < m->trackCount; ++t) {
    uint32_t channels = 1;
    if (sink.wavNames[t].empty() || !TrackHasSound(m, t, &channels)) continue;
    sink.wavs[t] = std::make_unique<WavWriter>();
    std::unique_ptr<OutputFile> file = make(sink.wavNames[t]);
    if (file) sink.created.push_back(sink.wavNames[t]);
    if (!sink.wavs[t]->Open(std::move(file), m->trackFlags[t] & kVexaTrackRateMask, channels))
      return cannot(sink.wavNames[t]);
    chosen[t] = true;
  }

  const DecodeOutcome outcome = DecodeMovie(m, pictures, chosen, sink);
  const bool closed = sink.Close();
  // A write that failed: nothing of this decode stays. A movie that broke
  // part-way: the frames before the break stay.
  const bool writeFailed = !sink.failedName.empty() || !closed;
  if (!outcome.failed && !writeFailed) return 0;
  const std::string why = writeFailed ? "writing " + sink.failedName + " failed" : outcome.error;
  std::fprintf(stderr, "vexahost: %s: %s; %u of %u frames were written%s\n", input.c_str(),
               why.c_str(), outcome.frames, m->frameCount,
               writeFailed ? "; the files it made are removed" : "");
  if (writeFailed) sink.Remove();
  return 1;
}

}  // namespace vexahost
