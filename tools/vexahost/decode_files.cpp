// vexahost decode's files: pictures and WAV files through output files, each
// plain file under a temporary of its own renamed over it at the end; on a
// failed write, the temporaries are removed and the outputs written in place
// (a device, a link) stay, said where.
#include "decode_files.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "decode_loop.h"
#include "decoder/container/vexa_file_format.h"
#include "platform/file.h"
#include "platform/file_output.h"

namespace vexahost {

namespace {

// A file made for an output: its name, and the name it is written under.
struct Made {
  std::string name, written;
  bool Temporary() const { return written != name; }
};

class FileSink : public DecodeSink {
 public:
  std::unique_ptr<OutputFile> pictures;
  bool y4m = false;
  std::string picturesName;
  std::vector<std::unique_ptr<WavWriter>> wavs;  // per track slot; null: not written
  std::vector<std::string> wavNames;
  std::vector<Made> made;  // every file made so far
  std::string failedName;  // the output whose write failed

  ~FileSink() override {
    for (const Made& f : made)
      if (f.Temporary()) plat::KeepOnInterrupt(f.written.c_str());
  }
  // Makes the output's file; null when it cannot. A temporary is removed
  // when the process is interrupted.
  std::unique_ptr<OutputFile> Make(const std::string& name, OutputFileMaker make) {
    std::string written;
    std::unique_ptr<OutputFile> file = make(name, &written);
    if (!file) return nullptr;
    made.push_back({name, written});
    if (made.back().Temporary()) plat::RemoveOnInterrupt(written.c_str());
    return file;
  }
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
  // Closes every file and removes the temporaries. An output written in
  // place stays: a device, or a link whose target keeps the part written
  // (the link is not removed, nor followed to remove its target). Returns
  // what was left where, for the line that reports the failure.
  std::string Remove() {
    Close();
    std::string left;
    for (const Made& f : made) {
      if (f.Temporary()) {
        plat::FileDelete(f.written.c_str());
        plat::KeepOnInterrupt(f.written.c_str());
        continue;
      }
      std::error_code ec;
      if (!std::filesystem::is_symlink(f.name, ec)) continue;
      const std::filesystem::path target = std::filesystem::weakly_canonical(f.name, ec);
      left +=
          "; " + f.name + " is a link: its target " + target.string() + " holds the part written";
    }
    made.clear();
    return left;
  }
  // Renames each temporary over its output; false (with a line on stderr for
  // each) when one keeps its temporary name.
  bool PutInPlace() {
    bool ok = true;
    for (const Made& f : made) {
      if (!f.Temporary()) continue;
      const bool renamed = plat::FileReplace(f.written.c_str(), f.name.c_str());
      plat::KeepOnInterrupt(f.written.c_str());
      if (renamed) continue;
      std::fprintf(stderr, "vexahost: cannot rename %s over %s; the decode stays in %s\n",
                   f.written.c_str(), f.name.c_str(), f.written.c_str());
      ok = false;
    }
    made.clear();
    return ok;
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
    const std::string left = sink.Remove();
    std::fprintf(stderr, "vexahost: cannot write %s%s\n", name.c_str(), left.c_str());
    return 1;
  };
  const bool pictures = !outputs.pictures.empty();
  if (pictures) {
    sink.pictures = sink.Make(outputs.pictures, make);
    if (!sink.pictures) return cannot(outputs.pictures);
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
    if (!sink.wavs[t]->Open(sink.Make(sink.wavNames[t], make),
                            m->trackFlags[t] & kVexaTrackRateMask, channels))
      return cannot(sink.wavNames[t]);
    chosen[t] = true;
  }

  const DecodeOutcome outcome = DecodeMovie(m, pictures, chosen, sink);
  const bool closed = sink.Close();
  // A write that failed: nothing of this decode stays. A movie that broke
  // part-way: the frames before the break stay, in place of the outputs.
  const bool writeFailed = !sink.failedName.empty() || !closed;
  if (!writeFailed) {
    const bool placed = sink.PutInPlace();
    if (!outcome.failed) return placed ? 0 : 1;
  }
  const std::string why = writeFailed ? "writing " + sink.failedName + " failed" : outcome.error;
  const std::string left = writeFailed ? "; the files it made are removed" + sink.Remove() : "";
  std::fprintf(stderr, "vexahost: %s: %s; %u of %u frames were written%s\n", input.c_str(),
               why.c_str(), outcome.frames, m->frameCount, left.c_str());
  return 1;
}

}  // namespace vexahost
