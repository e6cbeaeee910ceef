// vexahost's decode loop over the decoder library: frames read and decoded
// in order, each frame's sound packets decoded for the chosen tracks.
#include "decode_loop.h"

#include <cstring>

#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/step.h"
#include "decoder/sound/decoder.h"

namespace vexahost {

namespace {

struct TrackDecode {
  VexaAudioDecoder* decoder = nullptr;
  uint32_t channels = 1;
  uint32_t largest = 0;  // the track's largest decoded size, from the file's table
};

struct SoundWalk {
  std::vector<TrackDecode>* tracks;
  DecodeSink* sink;
  bool failed;
};

// A packet gives no more than its track's largest decoded size (the file's
// table), in whole sample frames, and its decoding stops at the first sound
// frame that takes no input: a damaged count cannot make it run on.
void DecodePacket(void* context, const VexaAudioPacket& packet) {
  auto* walk = static_cast<SoundWalk*>(context);
  TrackDecode& t = (*walk->tracks)[packet.track];
  if (!t.decoder || walk->failed) return;
  uint32_t want = packet.decodedBytes < t.largest ? packet.decodedBytes : t.largest;
  want -= want % (2 * t.channels);
  const uint8_t* p = packet.data;
  const uint8_t* end = packet.data + packet.dataBytes;
  uint32_t produced = 0;
  while (produced < want && p < end) {
    const int16_t* samples = nullptr;
    uint32_t bytes = 0;
    const uint8_t* next = p;
    VexaAudioDecode(t.decoder, p, end, &samples, &bytes, &next);
    const uint32_t take = bytes < want - produced ? bytes : want - produced;
    if (take && !walk->sink->Sound(packet.track, samples, take)) {
      walk->failed = true;
      return;
    }
    produced += take;
    if (next == p) break;
    p = next;
  }
}

// The visible part of a plane, row by row, appended; a missing plane as grey.
void AppendPlane(std::vector<uint8_t>& out, const VexaPlane* plane, uint32_t width,
                 uint32_t height) {
  if (!plane || !plane->samples) {
    out.insert(out.end(), static_cast<size_t>(width) * height, 128);
    return;
  }
  for (uint32_t r = 0; r < height; ++r) {
    const uint8_t* row = plane->samples + static_cast<size_t>(r) * plane->pitch;
    out.insert(out.end(), row, row + width);
  }
}

}  // namespace

bool TrackHasSound(const VexaMovie* m, uint32_t track, uint32_t* channels) {
  const uint32_t flags = m->trackFlags[track];
  if (!(flags & (kVexaTrackDct | kVexaTrackRealDft))) return false;
  *channels = flags & kVexaTrackStereo ? 2 : 1;
  return true;
}

DecodeOutcome DecodeMovie(VexaMovie* m, bool pictures, const std::vector<bool>& chosen,
                          DecodeSink& sink) {
  DecodeOutcome outcome;
  std::vector<TrackDecode> tracks(m->trackCount);
  for (uint32_t t = 0; t < m->trackCount && t < chosen.size(); ++t) {
    if (!chosen[t] || !TrackHasSound(m, t, &tracks[t].channels)) continue;
    const uint32_t flags = m->trackFlags[t];
    const bool dct = !(flags & kVexaTrackRealDft) && (flags & kVexaTrackDct);
    tracks[t].largest = m->trackMaxDecoded[t];
    tracks[t].decoder =
        VexaAudioDecoderOpen(flags & kVexaTrackRateMask, tracks[t].channels, dct ? 1 : 0);
    if (!tracks[t].decoder) {
      outcome.failed = true;
      outcome.error = "the sound of track " + std::to_string(m->trackIds[t]) + " cannot be decoded";
    }
  }
  const uint32_t w = m->decodedWidth, h = m->decodedHeight;
  const bool swapped = (m->flags & kVexaOpenSwappedChroma) != 0;
  std::vector<uint8_t> picture;
  for (uint32_t n = 1; n <= m->frameCount && !outcome.failed; ++n) {
    // The open has read frame 1: it is current and whole. Read again, it
    // would be sought anew, and past a read error nothing more is read.
    const bool current = m->currentFrame == static_cast<int32_t>(n);
    if (!current && !VexaMovieReadFrame(m, n)) {
      outcome.failed = true;
      if (m->damagedFrame == n) {
        outcome.error = "frame " + std::to_string(n) +
                        " is damaged (its size words cannot be: not yet written or downloaded?)";
      } else {
        outcome.error = "frame " + std::to_string(n) + " could not be read";
        const char* why = VexaGetErrorText();
        if (why && *why) outcome.error += std::string(" (") + why + ")";
      }
      break;
    }
    // The pictures first: a frame whose planes stop as malformed is damage,
    // and none of it (its sound neither) is written.
    if (pictures) {
      VexaMovieDecodeFrame(m);
      if (m->planesStopped) {
        outcome.failed = true;
        outcome.error = "frame " + std::to_string(n) +
                        " is damaged (its pictures cannot be decoded: not yet written or "
                        "downloaded?)";
        break;
      }
    }
    SoundWalk walk{&tracks, &sink, false};
    VexaWalkAudioPackets(m->frameData, m->currentFrameSize, m->trackCount, nullptr, DecodePacket,
                         &walk);
    if (walk.failed) {
      outcome.failed = true;
      break;
    }
    if (pictures) {
      const VexaPictureBuffer& pic = m->framePlanes->buffers[m->framePlanes->current];
      const VexaPlane* cb = &pic.planes[swapped ? kVexaPlaneChroma1 : kVexaPlaneChroma2];
      const VexaPlane* cr = &pic.planes[swapped ? kVexaPlaneChroma2 : kVexaPlaneChroma1];
      if (m->flags & kVexaOpenGray) cb = cr = nullptr;
      picture.clear();
      AppendPlane(picture, &pic.planes[kVexaPlaneY], w, h);
      AppendPlane(picture, cb, (w + 1) / 2, (h + 1) / 2);
      AppendPlane(picture, cr, (w + 1) / 2, (h + 1) / 2);
      if (!sink.Picture(picture.data(), picture.size())) {
        outcome.failed = true;
        break;
      }
    }
    outcome.frames = n;
  }
  for (TrackDecode& t : tracks) VexaAudioDecoderClose(t.decoder);
  return outcome;
}

}  // namespace vexahost
