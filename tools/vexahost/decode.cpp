// vexahost decode: a Vexa file through the decoder library, frame by frame,
// into I420 or Y4M pictures and one WAV file per sound track.
#include <cstring>

#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/movie.h"
#include "decoder/movie/step.h"
#include "decoder/sound/decoder.h"
#include "host.h"

namespace vexahost {

namespace {

struct TrackOut {
  VexaAudioDecoder* decoder = nullptr;
  WavWriter wav;
};

struct SoundWalk {
  std::vector<TrackOut>* tracks;
};

void DecodePacket(void* context, const VexaAudioPacket& packet) {
  auto* walk = static_cast<SoundWalk*>(context);
  TrackOut& t = (*walk->tracks)[packet.track];
  if (!t.decoder) return;
  const uint8_t* p = packet.data;
  const uint8_t* end = packet.data + packet.dataBytes;
  uint32_t produced = 0;
  while (produced < packet.decodedBytes && p < end) {
    const int16_t* samples = nullptr;
    uint32_t bytes = 0;
    VexaAudioDecode(t.decoder, p, end, &samples, &bytes, &p);
    const uint32_t take = bytes < packet.decodedBytes - produced ? bytes : packet.decodedBytes - produced;
    t.wav.Write(samples, take);
    produced += take;
  }
}

// Writes the visible part of a plane row by row; a missing plane as grey.
bool WritePlane(std::FILE* out, const VexaPlane* plane, uint32_t width, uint32_t height) {
  std::vector<uint8_t> grey;
  for (uint32_t r = 0; r < height; ++r) {
    const uint8_t* row;
    if (plane && plane->samples) {
      row = plane->samples + static_cast<size_t>(r) * plane->pitch;
    } else {
      grey.assign(width, 128);
      row = grey.data();
    }
    if (std::fwrite(row, 1, width, out) != width) return false;
  }
  return true;
}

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
    } else if (a[0] != '-' && input.empty()) {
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
  // No sound outputs (no track is selected), no read-ahead thread, no scaling.
  VexaMovie* m = VexaMovieOpen(input.c_str(), kVexaOpenNoReadThread | kVexaOpenNeverSkip |
                                                  (7u << kVexaOpenScaleShift));
  if (!m) {
    std::fprintf(stderr, "vexahost: %s: %s\n", input.c_str(), VexaGetErrorText());
    return 1;
  }
  const uint32_t w = m->decodedWidth, h = m->decodedHeight;
  std::vector<TrackOut> tracks(m->trackCount);
  bool failed = false;
  if (!wavPrefix.empty())
    for (uint32_t t = 0; t < m->trackCount; ++t) {
      const uint32_t flags = m->trackFlags[t];
      if (!(flags & (kVexaTrackDct | kVexaTrackRealDft))) continue;
      const uint32_t channels = flags & kVexaTrackStereo ? 2 : 1;
      const bool dct = !(flags & kVexaTrackRealDft) && (flags & kVexaTrackDct);
      tracks[t].decoder = VexaAudioDecoderOpen(flags & kVexaTrackRateMask, channels, dct ? 1 : 0);
      const std::string name = wavPrefix + std::to_string(m->trackIds[t]) + ".wav";
      if (!tracks[t].decoder || !tracks[t].wav.Open(name, flags & kVexaTrackRateMask, channels)) {
        std::fprintf(stderr, "vexahost: cannot write %s\n", name.c_str());
        failed = true;
      }
    }
  const std::string pictures = !y4m.empty() ? y4m : i420;
  std::FILE* out = pictures.empty() ? nullptr : std::fopen(pictures.c_str(), "wb");
  if (!pictures.empty() && !out) {
    std::fprintf(stderr, "vexahost: cannot write %s\n", pictures.c_str());
    failed = true;
  }
  if (out && !y4m.empty())
    std::fprintf(out, "YUV4MPEG2 W%u H%u F%u:%u Ip A1:1 C420jpeg\n", w, h, m->fileRateNumerator,
                 m->fileRateDenominator);
  const bool swapped = (m->flags & kVexaOpenSwappedChroma) != 0;
  for (uint32_t n = 1; n <= m->frameCount && !failed; ++n) {
    if (!VexaMovieReadFrame(m, n)) {
      std::fprintf(stderr, "vexahost: frame %u could not be read\n", n);
      failed = true;
      break;
    }
    SoundWalk walk{&tracks};
    VexaWalkAudioPackets(m->frameData, m->currentFrameSize, m->trackCount, nullptr, DecodePacket, &walk);
    if (!out) continue;
    VexaMovieDecodeFrame(m);
    const VexaPictureBuffer& pic = m->framePlanes->buffers[m->framePlanes->current];
    const VexaPlane* cb = &pic.planes[swapped ? kVexaPlaneChroma1 : kVexaPlaneChroma2];
    const VexaPlane* cr = &pic.planes[swapped ? kVexaPlaneChroma2 : kVexaPlaneChroma1];
    if (m->flags & kVexaOpenGray) cb = cr = nullptr;
    if (!y4m.empty() && std::fputs("FRAME\n", out) < 0) failed = true;
    if (!WritePlane(out, &pic.planes[kVexaPlaneY], w, h) ||
        !WritePlane(out, cb, (w + 1) / 2, (h + 1) / 2) || !WritePlane(out, cr, (w + 1) / 2, (h + 1) / 2))
      failed = true;
  }
  for (TrackOut& t : tracks) {
    if (t.decoder && !t.wav.Close()) failed = true;
    VexaAudioDecoderClose(t.decoder);
  }
  if (out && std::fclose(out) != 0) failed = true;
  VexaMovieClose(m);
  if (failed) std::fprintf(stderr, "vexahost: decoding %s failed\n", input.c_str());
  return failed ? 1 : 0;
}

}  // namespace vexahost
