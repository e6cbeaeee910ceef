// WAV files: PCM in (8- or 16-bit, mono or stereo, delivered as 16-bit) and
// 16-bit PCM out.
#include <cstring>
#include <filesystem>

#include "host.h"

namespace vexahost {

namespace {

uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint32_t Le16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Skips a chunk's rest forward: in 64-bit arithmetic (a long is 32 bits on
// Windows, where a size past 2 GiB would seek back and read the same chunk
// again), never past the file's end, and in steps a long holds. False when
// the chunk runs past the file or the seek fails.
bool SkipForward(std::FILE* f, uint64_t skip, uint64_t fileBytes, bool sized) {
  if (!skip) return true;  // nothing to skip: no seek, which a pipe could not take
  const long at = std::ftell(f);
  if (sized && (at < 0 || skip > fileBytes || static_cast<uint64_t>(at) > fileBytes - skip))
    return false;
  constexpr uint64_t kStep = 0x40000000;
  while (skip) {
    const uint64_t step = skip < kStep ? skip : kStep;
    if (std::fseek(f, static_cast<long>(step), SEEK_CUR) != 0) return false;
    skip -= step;
  }
  return true;
}

}  // namespace

WavSound::~WavSound() {
  if (file) std::fclose(file);
}

bool OpenWav(const std::string& name, WavSound* wav, std::string* error) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + name;
    return false;
  }
  wav->file = f;
  uint8_t riff[12];
  if (std::fread(riff, 1, 12, f) != 12 || std::memcmp(riff, "RIFF", 4) ||
      std::memcmp(riff + 8, "WAVE", 4)) {
    *error = name + " is not a WAV file";
    return false;
  }
  std::error_code ec;
  const uint64_t fileBytes = std::filesystem::file_size(name, ec);
  const bool sized = !ec;
  bool haveFormat = false;
  for (;;) {
    uint8_t head[8];
    if (std::fread(head, 1, 8, f) != 8) break;
    const uint32_t size = Le32(head + 4);
    if (!std::memcmp(head, "fmt ", 4)) {
      uint8_t fmt[16];
      if (size < 16 || std::fread(fmt, 1, 16, f) != 16) break;
      const uint32_t tag = Le16(fmt);
      wav->channels = Le16(fmt + 2);
      wav->rate = Le32(fmt + 4);
      wav->bits = Le16(fmt + 14);
      if ((tag != 1 && tag != 0xFFFE) || (wav->bits != 8 && wav->bits != 16) ||
          (wav->channels != 1 && wav->channels != 2) || wav->rate == 0 || wav->rate > 65535) {
        *error = name + ": only 8- or 16-bit PCM, mono or stereo, up to 65535 Hz is read";
        return false;
      }
      haveFormat = true;
      if (!SkipForward(f, uint64_t{size} - 16 + (size & 1), fileBytes, sized)) break;
    } else if (!std::memcmp(head, "data", 4)) {
      if (!haveFormat) break;
      // A data chunk that claims more than the file holds ends with the file.
      const long at = std::ftell(f);
      uint64_t held = size;
      if (sized && at >= 0) held = fileBytes > static_cast<uint64_t>(at) ? fileBytes - at : 0;
      wav->dataLeft = size < held ? size : held;
      return true;
    } else if (!SkipForward(f, uint64_t{size} + (size & 1), fileBytes, sized)) {
      break;
    }
  }
  *error = name + " has no PCM data";
  return false;
}

uint32_t WavSound::Read(uint8_t* out, uint32_t bytes) {
  bytes &= ~1u;
  if (bits == 16) {
    const uint64_t want = bytes < dataLeft ? bytes : dataLeft;
    const size_t got = std::fread(out, 1, static_cast<size_t>(want), file);
    dataLeft -= got;
    return static_cast<uint32_t>(got & ~size_t{1});
  }
  // 8-bit samples, silence at 128, widened to 16 bits.
  const uint64_t samples = (bytes / 2) < dataLeft ? bytes / 2 : dataLeft;
  const size_t got = std::fread(out + samples, 1, static_cast<size_t>(samples), file);
  dataLeft -= got;
  for (size_t i = 0; i < got; ++i) {
    const int16_t v = static_cast<int16_t>((out[samples + i] - 128) * 256);
    std::memcpy(out + 2 * i, &v, 2);
  }
  return static_cast<uint32_t>(2 * got);
}

bool WavWriter::Open(std::unique_ptr<OutputFile> file, uint32_t rate, uint32_t channels) {
  file_ = std::move(file);
  if (!file_) return false;
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0,   0,  0, 0, 'W', 'A', 'V',
                   'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,   1,   0};
  h[22] = static_cast<uint8_t>(channels);
  Put32(h + 24, rate);
  Put32(h + 28, rate * channels * 2);
  h[32] = static_cast<uint8_t>(channels * 2);
  h[34] = 16;
  std::memcpy(h + 36, "data", 4);
  failed_ = file_->Append(h, 44) != 44;
  return !failed_;
}

bool WavWriter::Write(const void* data, uint32_t bytes) {
  if (!file_) return false;
  const size_t written = bytes ? file_->Append(data, bytes) : 0;
  bytes_ += written;
  if (written != bytes) failed_ = true;
  return !failed_;
}

bool WavWriter::Close() {
  if (!file_) return false;
  uint8_t w[4];
  const uint32_t data = bytes_ > 0xFFFFFFD3u ? 0xFFFFFFD3u : static_cast<uint32_t>(bytes_);
  Put32(w, data + 36);
  if (!file_->WriteAt(4, w, 4)) failed_ = true;
  Put32(w, data);
  if (!file_->WriteAt(40, w, 4)) failed_ = true;
  if (!file_->Close()) failed_ = true;
  file_.reset();
  return !failed_;
}

}  // namespace vexahost
