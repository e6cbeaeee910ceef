/*
 * Builds the inputs and checks shared by the compressor and re-muxer tests. Picture and Sine
 * generate repeatable video and PCM, and ReadSine and Track hand a Sine to the compressor as a
 * track reader. WriteOneTrackMovie combines them into a short movie. RecordProgress writes into
 * whatever Progress g_progress points at, so a test sets that pointer before a call that reports
 * and clears it afterwards. DecodeFile reads a file back through the decoder library, feeding each
 * frame's audio packets to per-track sound decoders before decoding its planes, and Psnr compares
 * decoded planes with references.
 */
#include "make_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/movie.h"
#include "decoder/movie/step.h"
#include "decoder/sound/decoder.h"

namespace maketest {

std::vector<uint8_t> Picture(uint32_t width, uint32_t height, uint32_t frame) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
  // The seed depends on the frame, so each frame gets its own noise while the same frame number
  // always repeats the same bytes.
  uint32_t noise = 12345 + frame * 7919;
  // The square moves 3 columns and 2 rows per frame and wraps at width + 1; for a 32-wide picture,
  // frame 11 gives sx = 33 % 33 = 0.
  const uint32_t sx = (frame * 3) % (width + 1), sy = (frame * 2) % (height + 1);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 4];
      // The 12 x 10 square may run past the right or bottom edge, where only its visible part is
      // drawn.
      const bool square = x >= sx && x < sx + 12 && y >= sy && y < sy + 10;
      // The top bits of the generator give noise from 0 to 7, which is added to the first two
      // gradients outside the square.
      const uint32_t n = (noise >> 24) & 7;
      q[0] = static_cast<uint8_t>(square ? 30 : (x * 255) / (width + 1) + n);
      q[1] = static_cast<uint8_t>(square ? 220 : (y * 200) / (height + 1) + n);
      q[2] = static_cast<uint8_t>(square ? 40 : ((x + y) * 3 + frame) & 0xFF);
      q[3] = static_cast<uint8_t>(square ? 255 : (x * 7 + y) & 0xFF);
    }
  return p;
}

int16_t Sine::Sample(uint64_t index) const {
  // Samples are interleaved, so index 5 with two channels is frame 2 of channel 1; each channel
  // adds 0.5 rad of phase, so stereo channels differ.
  const uint64_t frame = index / channels;
  const double phase = 2 * 3.14159265358979323846 * hz * static_cast<double>(frame) / rate +
                       (index % channels) * 0.5;
  // An amplitude of 8000 keeps every sample well inside int16_t.
  return static_cast<int16_t>(std::lround(8000 * std::sin(phase)));
}

int32_t VEXA_WINAPI ReadSine(void*, void* userData, void* buffer, uint32_t bytes) {
  auto* s = static_cast<Sine*>(userData);
  // The call is counted before the failure check, so failing calls count too.
  ++s->calls;
  if (s->mode == Sine::kFail) return -1;
  uint64_t n = bytes / 2;
  // limit is in bytes and produced in samples; with limit 10 and produced 3, left = (10 - 6) / 2 =
  // 2 samples, and once the limit is reached the reader writes and returns 0.
  const uint64_t left = s->limit > s->produced * 2 ? (s->limit - s->produced * 2) / 2 : 0;
  if (n > left) n = left;
  auto* out = static_cast<int16_t*>(buffer);
  for (uint64_t i = 0; i < n; ++i) out[i] = s->Sample(s->produced + i);
  // produced advances by what was written, so the next call continues the same waveform.
  s->produced += n;
  // An overfilling reader claims four times what was asked.
  return s->mode == Sine::kOverfill ? static_cast<int32_t>(bytes * 4) : static_cast<int32_t>(2 * n);
}

VexaTrackDescriptor Track(Sine* sine, uint32_t id, uint32_t compression) {
  // Value-initialised, so every field not set here is zero.
  VexaTrackDescriptor d{};
  d.id = id;
  d.rate = sine->rate;
  d.bits = 16;
  d.channels = sine->channels;
  d.compression = compression;
  d.userData = sine;
  d.reader = ReadSine;
  return d;
}

bool WriteOneTrackMovie(const std::string& name, uint32_t frames) {
  // The track reads through a pointer to s, so s stays in scope until VexaMakeClose returns.
  Sine s;
  VexaTrackDescriptor t = Track(&s, 3);
  VexaCompressor* h =
      VexaMake(name.c_str(), 32 * 4, 32, 16, frames, 0, 0, 15, 1, 1, &t, 4, nullptr);
  if (!h) return false;
  for (uint32_t i = 0; i < frames; ++i)
    VexaMakePutVideo(h, 800, 3200, 0, Picture(32, 16, i).data());
  return VexaMakeClose(h, 0) > 0;
}

Progress* g_progress = nullptr;

int32_t VEXA_WINAPI RecordProgress(int32_t kind, void* record, const char* text) {
  // Without a recorder, every report is answered 0, so nothing cancels.
  if (!g_progress) return 0;
  g_progress->lastRecord = record;
  if (kind == 2) {
    // Kind 2 texts are kept as errors; a null text is stored as "(null)", so the count still
    // rises.
    g_progress->errors.push_back(text ? text : "(null)");
    return 0;
  }
  // Only "Compressing" reports are counted and may cancel; their record is read as the
  // compressor's status to get its frame.
  if (text && std::strcmp(text, "Compressing") == 0) {
    const uint32_t frame = VexaMakeStatus(record)->progressFrame;
    ++g_progress->compressing;
    // Returning 1 asks the compressor to cancel at that frame.
    return frame == g_progress->cancelAt ? 1 : 0;
  }
  return 0;
}

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  if (!f) return bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(f);
  return bytes;
}

uint32_t Word(const std::vector<uint8_t>& file, size_t offset) {
  uint32_t v = 0;
  // Reads in host byte order; an offset whose four bytes pass the end gives 0 instead of reading
  // beyond the vector.
  if (offset + 4 <= file.size()) std::memcpy(&v, &file[offset], 4);
  return v;
}

namespace {

struct SoundSink {
  // Indexed by track; a null entry means that track's packets are dropped.
  std::vector<VexaAudioDecoder*> decoders;
  Decoded* out;
};

void Feed(void* context, const VexaAudioPacket& packet) {
  auto* s = static_cast<SoundSink*>(context);
  VexaAudioDecoder* d = s->decoders[packet.track];
  if (!d) return;
  const uint8_t* p = packet.data;
  const uint8_t* end = p + packet.dataBytes;
  uint32_t produced = 0;
  // Decodes until the packet's announced decodedBytes is reached or its data runs out.
  while (produced < packet.decodedBytes && p < end) {
    const int16_t* samples = nullptr;
    uint32_t bytes = 0;
    VexaAudioDecode(d, p, end, &samples, &bytes, &p);
    // The last decode can yield more than the packet still needs; clamping keeps exactly
    // decodedBytes, e.g. 900 of 1000 done and 256 decoded keeps 100.
    const uint32_t take = std::min(bytes, packet.decodedBytes - produced);
    auto& pcm = s->out->sound[packet.track];
    // take is in bytes, so take / 2 int16_t samples are appended.
    pcm.insert(pcm.end(), samples, samples + take / 2);
    produced += take;
  }
}

std::vector<uint8_t> Crop(const VexaPlane& p, uint32_t w, uint32_t h) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h, 0);
  // A plane the decoder did not fill comes back as zeros of the visible size.
  if (!p.samples) return v;
  for (uint32_t r = 0; r < h; ++r)
    std::memcpy(&v[static_cast<size_t>(r) * w], p.samples + static_cast<size_t>(r) * p.pitch, w);
  return v;
}

}  // namespace

Decoded DecodeFile(const std::string& name, bool withAlpha) {
  Decoded d;
  // Decoding on the calling thread without skipping gives one picture for each frame read.
  VexaMovie* m = VexaMovieOpen(name.c_str(), kVexaOpenNoReadThread | kVexaOpenNeverSkip |
                                                 (withAlpha ? uint32_t{kVexaOpenAlpha} : 0u) |
                                                 (7u << kVexaOpenScaleShift));
  if (!m) {
    d.error = VexaGetErrorText();
    return d;
  }
  d.opened = true;
  d.width = m->decodedWidth;
  d.height = m->decodedHeight;
  d.frames = m->frameCount;
  d.headerFlags = m->headerFlags;
  d.sound.resize(m->trackCount);
  SoundSink sink{std::vector<VexaAudioDecoder*>(m->trackCount, nullptr), &d};
  for (uint32_t t = 0; t < m->trackCount; ++t) {
    const uint32_t f = m->trackFlags[t];
    d.trackIds.push_back(m->trackIds[t]);
    // A track flagged RealDft gets mode 0 even when it is also flagged Dct.
    const bool dct = !(f & kVexaTrackRealDft) && (f & kVexaTrackDct);
    sink.decoders[t] =
        VexaAudioDecoderOpen(f & kVexaTrackRateMask, f & kVexaTrackStereo ? 2 : 1, dct ? 1 : 0);
  }
  // Chroma is half size rounded up, so 33 x 17 gives 17 x 9.
  const uint32_t cw = (d.width + 1) / 2, ch = (d.height + 1) / 2;
  // Frame numbers passed to VexaMovieReadFrame start at 1.
  for (uint32_t n = 1; n <= m->frameCount; ++n) {
    if (!VexaMovieReadFrame(m, n)) break;
    // Audio is taken from the raw frame data before the picture is decoded.
    VexaWalkAudioPackets(m->frameData, m->currentFrameSize, m->trackCount, nullptr, Feed, &sink);
    VexaMovieDecodeFrame(m);
    // Our encoder's frames never stop the plane decoder as malformed.
    if (m->planesStopped) {
      d.error = "frame " + std::to_string(n) + " stopped the decoder";
      break;
    }
    // current selects the buffer the last decode wrote; cr comes from the first chroma plane and
    // cb from the second.
    const VexaPictureBuffer& pic = m->framePlanes->buffers[m->framePlanes->current];
    d.y.push_back(Crop(pic.planes[kVexaPlaneY], d.width, d.height));
    d.cr.push_back(Crop(pic.planes[kVexaPlaneChroma1], cw, ch));
    d.cb.push_back(Crop(pic.planes[kVexaPlaneChroma2], cw, ch));
    if (withAlpha) d.alpha.push_back(Crop(pic.planes[kVexaPlaneAlpha], d.width, d.height));
  }
  // Decoders are closed only after every frame, because Feed reaches them through sink.
  for (VexaAudioDecoder* a : sink.decoders) VexaAudioDecoderClose(a);
  VexaMovieClose(m);
  return d;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Different sizes or empty input give 0.
  if (a.size() != b.size() || a.empty()) return 0;
  double sse = 0;
  for (size_t i = 0; i < a.size(); ++i) sse += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  // Identical inputs give 99 instead of dividing by zero.
  if (sse == 0) return 99;
  // For four samples each off by 1, sse is 4 and 10 * log10(65025 * 4 / 4) is about 48.1 dB.
  return 10 * std::log10(255.0 * 255.0 * a.size() / sse);
}

}  // namespace maketest
