#include "avi_clip.h"

#include <algorithm>
#include <cstring>

using namespace vexa::avi;

namespace vexatest {

AviClip MakeAviClip(int32_t width, int32_t height, uint16_t bits, uint32_t frames,
                    uint32_t soundRate, uint32_t paletteChanges) {
  AviClip c;
  c.width = width;
  c.height = height;
  c.bits = bits;
  c.rate = 30000;
  c.scale = 1001;
  const uint32_t row = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  const uint32_t entries = bits <= 8 ? 1u << bits : 0;
  std::vector<uint8_t> palette(entries * 4);
  for (uint32_t e = 0; e < entries; ++e) {
    palette[e * 4] = static_cast<uint8_t>(e);
    palette[e * 4 + 1] = static_cast<uint8_t>(255 - e);
    palette[e * 4 + 2] = static_cast<uint8_t>(e * 7);
  }
  for (uint32_t f = 0; f < frames; ++f) {
    if (entries && ((f == 2 && paletteChanges > 0) || (f == 4 && paletteChanges > 1))) {
      for (uint32_t e = 10 + f; e < 20 + f * 3; ++e) palette[e * 4 + 1] ^= 0x5A;
    }
    AviBitmapHeader h{};
    h.size = 40;
    h.width = width;
    h.height = height;
    h.planes = 1;
    h.bitCount = bits;
    h.imageSize = row * static_cast<uint32_t>(height);
    h.clrUsed = entries;
    std::vector<uint8_t> format(40 + palette.size());
    std::memcpy(format.data(), &h, 40);
    std::copy(palette.begin(), palette.end(), format.begin() + 40);
    c.formats.push_back(format);
    std::vector<uint8_t> px(h.imageSize);
    for (int32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < row; ++x)
        px[y * row + x] =
            static_cast<uint8_t>((x * 3 + static_cast<uint32_t>(y) * 5 + f * 11) ^ (y >> 2));
    c.pixels.push_back(std::move(px));
  }
  c.soundRate = soundRate;
  if (soundRate) {
    const uint32_t perFrame = soundRate * c.scale / c.rate;
    uint32_t s = 0;
    for (uint32_t f = 0; f < frames; ++f) {
      // Uneven chunks, a whole number of 4-byte blocks each.
      const uint32_t samples = perFrame + (f % 3) * 17;
      c.soundChunks.push_back(samples * 4);
      for (uint32_t i = 0; i < samples; ++i, ++s) {
        const int16_t l = static_cast<int16_t>(s * 37),
                      r = static_cast<int16_t>(-static_cast<int32_t>(s) * 11);
        uint8_t b[4];
        std::memcpy(b, &l, 2);
        std::memcpy(b + 2, &r, 2);
        c.sound.insert(c.sound.end(), b, b + 4);
      }
    }
  }
  return c;
}

std::string WriteAviClip(const std::string& name, const AviClip& c) {
  AviFile* file = AviFileOpen(name.c_str(), kAviOpenCreateWrite);
  if (!file) return "file not created";
  AviStreamInfo vi{};
  vi.type = kStreamTypeVideo;
  vi.scale = c.scale;
  vi.rate = c.rate;
  vi.suggestedBufferSize = static_cast<uint32_t>(c.pixels[0].size());
  vi.frame = AviRect{0, 0, c.width, c.height};
  AviStream* video = AviFileCreateStream(file, &vi);
  AviStream* sound = nullptr;
  AviWaveFormat wf{kWaveFormatPcm, 2, c.soundRate, c.soundRate * 4, 4, 16, 0};
  if (c.soundRate) {
    AviStreamInfo si{};
    si.type = kStreamTypeAudio;
    si.scale = 4;
    si.rate = c.soundRate * 4;
    si.sampleSize = 4;
    sound = AviFileCreateStream(file, &si);
  }
  std::string error;
  if (!video || (!sound && c.soundRate)) error = "stream not created";
  // The platform's writer takes no new stream format once data is written.
  if (error.empty() && sound && !AviStreamSetFormat(sound, 0, &wf, sizeof wf))
    error = "first sound format";
  size_t soundAt = 0;
  int32_t soundPosition = 0;
  for (size_t f = 0; error.empty() && f < c.pixels.size(); ++f) {
    int32_t samples = 0, bytes = 0;
    const std::string frame = " of frame " + std::to_string(f);
    if (!AviStreamSetFormat(video, static_cast<int32_t>(f), c.formats[f].data(),
                            static_cast<int32_t>(c.formats[f].size())))
      error = "video format" + frame;
    else if (!AviStreamWrite(video, static_cast<int32_t>(f), 1, c.pixels[f].data(),
                             static_cast<int32_t>(c.pixels[f].size()), kAviKeyFrame, &samples,
                             &bytes) ||
             samples != 1 || bytes != static_cast<int32_t>(c.pixels[f].size()))
      error = "video write" + frame;
    if (error.empty() && sound) {
      const int32_t n = static_cast<int32_t>(c.soundChunks[f]);
      if (!AviStreamSetFormat(sound, soundPosition, &wf, sizeof wf))
        error = "sound format" + frame;
      else if (!AviStreamWrite(sound, soundPosition, n / 4, c.sound.data() + soundAt, n, 0,
                               &samples, &bytes) ||
               samples != n / 4 || bytes != n)
        error = "sound write" + frame + ": " + std::to_string(samples) + " samples, " +
                std::to_string(bytes) + " bytes of " + std::to_string(n);
      soundAt += n;
      soundPosition += n / 4;
    }
  }
  AviStreamRelease(video);
  AviStreamRelease(sound);
  AviFileRelease(file);
  return error;
}

std::string CompareAviClip(const std::string& name, const AviClip& c, AviReaderQuirks quirks) {
  AviStream* video = AviStreamOpenFromFile(name.c_str(), kStreamTypeVideo, 0);
  if (!video) return "no video stream";
  std::string error;
  AviStreamInfo info{};
  AviStreamInfoGet(video, &info);
  if (info.rate != c.rate || info.scale != c.scale) error = "rate";
  if (info.length != c.pixels.size()) error = "length " + std::to_string(info.length);
  if (info.frame.right != c.width || info.frame.bottom != c.height) error = "frame rectangle";
  AviGetFrame* g = AviStreamGetFrameOpen(video);
  if (!g) error = "no frame reader";
  const uint32_t entries = c.bits <= 8 ? 1u << c.bits : 0;
  for (size_t f = 0; error.empty() && f < c.pixels.size(); ++f) {
    const int32_t position = static_cast<int32_t>(info.start + f);
    int32_t bytes = 0, samples = 0;
    if (!AviStreamRead(video, position, 1, nullptr, 0, &bytes, &samples) ||
        bytes != static_cast<int32_t>(c.pixels[f].size()))
      error = "sample size of frame " + std::to_string(f);
    const auto* dib = static_cast<const uint8_t*>(AviStreamGetFrame(g, position));
    if (!dib) {
      error = "frame " + std::to_string(f) + " missing";
      break;
    }
    AviBitmapHeader h;
    std::memcpy(&h, dib, 40);
    if (h.width != c.width || h.height != c.height || h.bitCount != c.bits)
      error = "frame header " + std::to_string(f);
    else if (entries && h.clrUsed != entries)
      error = "colours used";
    else if (entries &&
             std::memcmp(dib + h.size, c.formats[quirks.keepsFirstPalette ? 0 : f].data() + 40,
                         entries * 4) != 0)
      error = "palette of frame " + std::to_string(f);
    else if (std::memcmp(dib + h.size + h.clrUsed * 4, c.pixels[f].data(), c.pixels[f].size()))
      error = "pixels of frame " + std::to_string(f);
  }
  AviStreamGetFrameClose(g);
  AviStreamRelease(video);
  // A reader that believes a length counted in writes cannot read the sound.
  if (!error.empty() || !c.soundRate || quirks.soundLengthInWrites) return error;
  AviStream* sound = AviStreamOpenFromFile(name.c_str(), kStreamTypeAudio, 0);
  if (!sound) return "no sound stream";
  AviWaveFormat wf{};
  int32_t size = sizeof wf;
  if (!AviStreamReadFormat(sound, AviStreamStart(sound), &wf, &size) || size < 16 ||
      wf.formatTag != kWaveFormatPcm || wf.samplesPerSec != c.soundRate || wf.blockAlign != 4)
    error = "sound format";
  if (AviStreamLength(sound) != static_cast<int32_t>(c.sound.size() / 4))
    error = "sound length " + std::to_string(AviStreamLength(sound)) + " for " +
            std::to_string(c.sound.size() / 4);
  // Reads in pieces that cross the chunks.
  std::vector<uint8_t> got;
  std::vector<uint8_t> piece(1000 * 4);
  for (int32_t at = AviStreamStart(sound); error.empty();) {
    int32_t bytes = 0, samples = 0;
    if (!AviStreamRead(sound, at, 1000, piece.data(), static_cast<int32_t>(piece.size()), &bytes,
                       &samples)) {
      error = "sound read";
      break;
    }
    if (samples == 0) break;
    got.insert(got.end(), piece.begin(), piece.begin() + bytes);
    at += samples;
  }
  if (error.empty() && got != c.sound) error = "sound samples";
  AviStreamRelease(sound);
  return error;
}

}  // namespace vexatest
