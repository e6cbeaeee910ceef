// vexahost decode's files: pictures and WAV files through output files, each
// plain file under a temporary name renamed over it at the end; on a failed
// write, the files it made are removed.
#include "decode_files.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "decode_loop.h"
#include "decoder/container/vexa_file_format.h"
#include "platform/file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vexahost {

namespace {

#ifdef _WIN32
// A Windows device (NUL, CON and their kind) has no file type to tell it by:
// what its name opens says so. A name in the device namespace (\\.\pipe\...)
// is one without being opened.
bool IsWindowsDevice(const std::string& name) {
  auto slash = [&](size_t i) { return name[i] == '\\' || name[i] == '/'; };
  if (name.size() >= 4 && slash(0) && slash(1) && name[2] == '.' && slash(3)) return true;
  const HANDLE h =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  return type != FILE_TYPE_DISK;
}
#endif

// A file made for an output: its name, and the name it is written under.
struct Made {
  std::string name, written;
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

  // Makes the output's file under its written name; null when it cannot.
  std::unique_ptr<OutputFile> Make(const std::string& name, OutputFileMaker make) {
    const std::string written = DecodeWrittenName(name);
    std::unique_ptr<OutputFile> file = make(written);
    if (file) made.push_back({name, written});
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
  // Closes and removes every file made: the temporaries, and the plain files
  // written under their own names (a device named as an output stays).
  void Remove() {
    Close();
    for (const Made& f : made) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(f.written, ec)) std::filesystem::remove(f.written, ec);
    }
  }
  // Renames each temporary over its output; false (with a line on stderr for
  // each) when one keeps its temporary name.
  bool PutInPlace() {
    bool ok = true;
    for (const Made& f : made) {
      if (f.written == f.name || plat::FileRename(f.written.c_str(), f.name.c_str(), true))
        continue;
      std::fprintf(stderr, "vexahost: cannot rename %s over %s; the decode stays in %s\n",
                   f.written.c_str(), f.name.c_str(), f.written.c_str());
      ok = false;
    }
    return ok;
  }
};

}  // namespace

std::string DecodeWrittenName(const std::string& output) {
#ifdef _WIN32
  if (IsWindowsDevice(output)) return output;
#endif
  std::error_code ec;
  const std::filesystem::file_status s = std::filesystem::symlink_status(output, ec);
  if (s.type() == std::filesystem::file_type::not_found ||
      s.type() == std::filesystem::file_type::regular)
    return output + ".tmp";
  return output;
}

int WriteDecode(VexaMovie* m, const std::string& input, const DecodeOutputs& outputs,
                OutputFileMaker make) {
  FileSink sink;
  sink.y4m = outputs.y4m;
  sink.picturesName = outputs.pictures;
  sink.wavNames = outputs.wavs;
  sink.wavNames.resize(m->trackCount);
  sink.wavs.resize(m->trackCount);
  auto cannot = [&](const std::string& name) {
    const std::string written = DecodeWrittenName(name);
    if (written == name)
      std::fprintf(stderr, "vexahost: cannot write %s\n", name.c_str());
    else
      std::fprintf(stderr, "vexahost: cannot write %s (the temporary of %s)\n", written.c_str(),
                   name.c_str());
    sink.Remove();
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
  std::fprintf(stderr, "vexahost: %s: %s; %u of %u frames were written%s\n", input.c_str(),
               why.c_str(), outcome.frames, m->frameCount,
               writeFailed ? "; the files it made are removed" : "");
  if (writeFailed) sink.Remove();
  return 1;
}

}  // namespace vexahost
