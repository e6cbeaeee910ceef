/*
 * Builds uncompressed test clips for the AVI layer, writes them through whichever back-end is
 * selected and reads them back to compare. MakeAviClip fills one format and one bottom-up picture
 * per frame, changing palette entries on the way for 8-bit clips, and can hand off to
 * MakeAviClipSound for PCM in uneven per-frame chunks. WriteAviClip puts each frame's format and
 * picture into the video stream, then that frame's sound chunk. CompareAviClip checks the stream
 * header, each frame's header, palette and pixels, then reads the sound back in fixed pieces. Both
 * report the first failure as text, or an empty string when all is well.
 */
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
  // 30000 over 1001 gives about 29.97 frames per second, and a per-frame sample count that is not
  // a whole division.
  c.rate = 30000;
  c.scale = 1001;
  // Rows are padded to whole 32-bit words: a width of 33 at 24 bits is 792 bits, (792 + 31) / 32 =
  // 25 words, so 100 bytes.
  const uint32_t row = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  // Only depths up to 8 bits carry a palette (256 entries of 4 bytes at 8 bits); for 16, 24 and 32
  // bits the palette is empty.
  const uint32_t entries = bits <= 8 ? 1u << bits : 0;
  std::vector<uint8_t> palette(entries * 4);
  for (uint32_t e = 0; e < entries; ++e) {
    palette[e * 4] = static_cast<uint8_t>(e);
    palette[e * 4 + 1] = static_cast<uint8_t>(255 - e);
    palette[e * 4 + 2] = static_cast<uint8_t>(e * 7);
  }
  for (uint32_t f = 0; f < frames; ++f) {
    // The running palette is changed in place, so later frames keep earlier changes: frame 2 flips
    // the second byte of entries 12 to 25, frame 4 that of entries 14 to 31.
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
    // Each frame stores its own copy of the 40-byte header plus the palette as it stands at that
    // frame.
    std::vector<uint8_t> format(40 + palette.size());
    std::memcpy(format.data(), &h, 40);
    std::copy(palette.begin(), palette.end(), format.begin() + 40);
    c.formats.push_back(format);
    std::vector<uint8_t> px(h.imageSize);
    // The pattern mixes in the frame number, so every frame differs, and it fills the row padding
    // bytes too.
    for (int32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < row; ++x)
        px[y * row + x] =
            static_cast<uint8_t>((x * 3 + static_cast<uint32_t>(y) * 5 + f * 11) ^ (y >> 2));
    c.pixels.push_back(std::move(px));
  }
  if (soundRate) MakeAviClipSound(&c, soundRate, 16, 2);
  return c;
}

void MakeAviClipSound(AviClip* c, uint32_t rate, uint16_t bits, uint16_t channels) {
  c->soundRate = rate;
  c->soundBits = bits;
  c->soundChannels = channels;
  c->sound.clear();
  c->soundChunks.clear();
  // Bytes per sample block: 16-bit stereo gives 4.
  const uint32_t block = bits / 8u * channels;
  // At 22050 Hz, 22050 * 1001 / 30000 = 735 samples per frame after truncation.
  const uint32_t perFrame = rate * c->scale / c->rate;
  uint32_t s = 0;
  for (size_t f = 0; f < c->pixels.size(); ++f) {
    // Chunks cycle through perFrame, +17 and +34 samples (735, 752, 769 at 22050 Hz), so reads
    // cannot assume equal chunks.
    const uint32_t samples = perFrame + (f % 3) * 17;
    c->soundChunks.push_back(samples * block);
    // s counts samples over the whole clip, so the waveform continues across chunk boundaries.
    for (uint32_t i = 0; i < samples; ++i, ++s)
      for (uint16_t k = 0; k < channels; ++k) {
        // Left rises and right falls, through every bit of the sample.
        const int16_t v = static_cast<int16_t>(k == 0 ? s * 37 : -static_cast<int32_t>(s) * 11);
        // 8-bit samples get their own byte pattern; 16-bit values are copied in host byte order.
        if (bits == 8) {
          c->sound.push_back(static_cast<uint8_t>(k == 0 ? s * 7 + 3 : 251 - s * 5));
        } else {
          uint8_t b[2];
          std::memcpy(b, &v, 2);
          c->sound.insert(c->sound.end(), b, b + 2);
        }
      }
  }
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
  const uint16_t block = static_cast<uint16_t>(c.soundBits / 8 * c.soundChannels);
  const AviWaveFormat wf{
      kWaveFormatPcm, c.soundChannels, c.soundRate, c.soundRate * block, block, c.soundBits, 0};
  const int32_t formatBytes = static_cast<int32_t>(c.soundFormatBytes);
  if (c.soundRate) {
    AviStreamInfo si{};
    si.type = kStreamTypeAudio;
    // A scale of one block and a rate of soundRate blocks per second make each stream position one
    // sample block.
    si.scale = block;
    si.rate = c.soundRate * block;
    si.sampleSize = block;
    sound = AviFileCreateStream(file, &si);
  }
  std::string error;
  if (!video || (!sound && c.soundRate)) error = "stream not created";
  // The platform's writer takes no new stream format once data is written.
  if (error.empty() && sound && !AviStreamSetFormat(sound, 0, &wf, formatBytes))
    error = "first sound format";
  size_t soundAt = 0;
  int32_t soundPosition = 0;
  // The loop stops at the first error, so the message names the frame that failed.
  for (size_t f = 0; error.empty() && f < c.pixels.size(); ++f) {
    int32_t samples = 0, bytes = 0;
    const std::string frame = " of frame " + std::to_string(f);
    // The format is set again at each frame's position so that palette changes reach the stream.
    if (!AviStreamSetFormat(video, static_cast<int32_t>(f), c.formats[f].data(),
                            static_cast<int32_t>(c.formats[f].size())))
      error = "video format" + frame;
    else if (!AviStreamWrite(video, static_cast<int32_t>(f), 1, c.pixels[f].data(),
                             static_cast<int32_t>(c.pixels[f].size()), kAviKeyFrame, &samples,
                             &bytes) ||
             samples != 1 || bytes != static_cast<int32_t>(c.pixels[f].size()))
      error = "video write" + frame;
    // Sound positions count sample blocks, so a chunk of n bytes is written as n / block samples.
    if (error.empty() && sound) {
      const int32_t n = static_cast<int32_t>(c.soundChunks[f]);
      if (!AviStreamSetFormat(sound, soundPosition, &wf, formatBytes))
        error = "sound format" + frame;
      else if (!AviStreamWrite(sound, soundPosition, n / block, c.sound.data() + soundAt, n, 0,
                               &samples, &bytes) ||
               samples != n / block || bytes != n)
        error = "sound write" + frame + ": " + std::to_string(samples) + " samples, " +
                std::to_string(bytes) + " bytes of " + std::to_string(n);
      soundAt += n;
      soundPosition += n / block;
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
  // These checks do not stop at the first failure; when several fail, the last message stands.
  if (info.length != c.pixels.size()) error = "length " + std::to_string(info.length);
  if (info.frame.right != c.width || info.frame.bottom != c.height) error = "frame rectangle";
  AviGetFrame* g = AviStreamGetFrameOpen(video);
  if (!g) error = "no frame reader";
  const uint32_t entries = c.bits <= 8 ? 1u << c.bits : 0;
  for (size_t f = 0; error.empty() && f < c.pixels.size(); ++f) {
    const int32_t position = static_cast<int32_t>(info.start + f);
    int32_t bytes = 0, samples = 0;
    // With no buffer, only the reported byte count is checked against the frame's size.
    if (!AviStreamRead(video, position, 1, nullptr, 0, &bytes, &samples) ||
        bytes != static_cast<int32_t>(c.pixels[f].size()))
      error = "sample size of frame " + std::to_string(f);
    const auto* dib = static_cast<const uint8_t*>(AviStreamGetFrame(g, position));
    if (!dib) {
      error = "frame " + std::to_string(f) + " missing";
      break;
    }
    AviBitmapHeader h;
    // The palette follows the header at h.size, and the pixels follow clrUsed entries of 4 bytes
    // after it.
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
  const uint32_t block = c.soundBits / 8u * c.soundChannels;
  AviWaveFormat wf{};
  int32_t size = sizeof wf;
  if (!AviStreamReadFormat(sound, AviStreamStart(sound), &wf, &size) || size < 16 ||
      wf.formatTag != kWaveFormatPcm || wf.samplesPerSec != c.soundRate || wf.blockAlign != block)
    error = "sound format";
  // The length is expected in sample blocks: the clip's sound bytes divided by block.
  if (AviStreamLength(sound) != static_cast<int32_t>(c.sound.size() / block))
    error = "sound length " + std::to_string(AviStreamLength(sound)) + " for " +
            std::to_string(c.sound.size() / block);
  // Reads in pieces that cross the chunks.
  std::vector<uint8_t> got;
  std::vector<uint8_t> piece(1000 * block);
  // Pieces of 1000 samples do not line up with the uneven chunks, so reads cross chunk boundaries;
  // the loop ends on a read returning no samples.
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
