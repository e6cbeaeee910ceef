// vexahost encode: pictures and WAV files through the encoder library's exports.
#include <cstring>

#include "host.h"
#include "read_ahead.h"
#include "vexamake.h"

namespace vexahost {

namespace {

// Set when the library reports an error (kind 2); PutPicturesAndClose then returns 1 even when
// every picture was put.
bool g_failed = false;
bool g_writeFailed = false;  // the library's text said a write or the temporary failed
// The total shown in the progress line, taken from the source's frame count before VexaMake is
// called.
uint32_t g_frames = 0;
// True while a progress line ending in '\r' is on stderr; an error line or the closing summary
// first ends it with '\n' so it does not write over the progress text.
bool g_progressShown = false;

// Returns 0 on every path. Text that names a moved temporary is taken by NoteLibraryText before
// the progress check; only "Compressing" with a record prints a progress line.
int32_t VEXA_WINAPI Progress(int32_t kind, void* record, const char* text) {
  if (kind == 2) {
    if (g_progressShown) std::fputc('\n', stderr);
    g_progressShown = false;
    std::fprintf(stderr, "vexahost: %s\n", text ? text : "error");
    g_failed = true;
    // The lengths 15 and 13 are those of the two prefixes, so only text that starts with them
    // counts; once set, the flag stays set through the || chain.
    g_writeFailed = g_writeFailed || (text && (std::strncmp(text, "Couldn't create", 15) == 0 ||
                                               std::strncmp(text, "Vexa couldn't", 13) == 0));
    return 0;
  }
  if (NoteLibraryText(text)) return 0;
  if (record && text && !std::strcmp(text, "Compressing")) {
    const volatile VexaCompressorStatus* s = VexaMakeStatus(record);
    // progressFrame is printed plus one, so the frames shown start at 1.
    std::fprintf(stderr, "\rvexahost: frame %u of %u, %u KB", s->progressFrame + 1, g_frames,
                 s->fileSize / 1024);
    g_progressShown = true;
  }
  return 0;
}

// One --wav with the --track-id and --compression that follow it; ParseEncodeOptions gives id the
// track's position among the --wav options until --track-id replaces it.
struct TrackOption {
  std::string wav;
  uint32_t id = 0, compression = 0;
};

// The encode command's words.
struct EncodeOptions {
  std::vector<std::string> positional;
  uint32_t width = 0, height = 0, num = 0, den = 0;
  bool gray = false, alpha = false;
  // lookAhead keeps 32 unless --lookahead gives a value from 2 to 64.
  uint64_t kbps = 0, bytesPerFrame = 0, key = 0, workers = 0, lookAhead = 32;
  std::vector<TrackOption> tracks;
};

// No exit code this file returns (0, 1 or 2) is -1, so it can mean "go on".
constexpr int kParsed = -1;

// The command's words into options; kParsed, or the exit code of a refusal.
int ParseEncodeOptions(int argc, char** argv, EncodeOptions* o) {
  std::vector<TrackOption>& tracks = o->tracks;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // The value word is skipped (++i) only when it parses, so a rejected value ends in a refusal
    // instead of being read as the next option.
    auto number = [&](uint64_t* out) {
      if (!ParseNumber(value, out)) return false;
      ++i;
      return true;
    };
    if (a == "--size") {
      unsigned w = 0, h = 0;
      char extra = 0;
      // The %c catches trailing text: "640x480" makes 2 conversions and passes, while "640x480p"
      // makes 3 and is refused.
      if (!value || std::sscanf(value, "%ux%u%c", &w, &h, &extra) != 2)
        return Refuse("--size takes WxH");
      o->width = w;
      o->height = h;
      ++i;
    } else if (a == "--fps") {
      if (!value || !ParseFraction(value, &o->num, &o->den)) return Refuse("--fps takes N/D");
      ++i;
    } else if (a == "--kbps") {
      if (!number(&o->kbps) || o->kbps == 0) return Refuse("--kbps takes a positive number");
    } else if (a == "--bytes-per-frame") {
      if (!number(&o->bytesPerFrame) || o->bytesPerFrame == 0 || o->bytesPerFrame > 0xFFFFFFFFu)
        return Refuse("--bytes-per-frame takes a positive number");
    } else if (a == "--key") {
      if (!number(&o->key) || o->key > 0xFFFFFFFFu) return Refuse("--key takes a number");
    } else if (a == "--workers") {
      // The unsigned subtraction turns 0 into 2^64-1, so this single test refuses both 0 and
      // anything above 32 (33 - 1 = 32).
      if (!number(&o->workers) || o->workers - 1 >= 32) return Refuse("--workers takes 1 to 32");
    } else if (a == "--lookahead") {
      if (!number(&o->lookAhead) || o->lookAhead < 2 || o->lookAhead > 64)
        return Refuse("--lookahead takes 2 to 64");
    } else if (a == "--gray") {
      o->gray = true;
    } else if (a == "--alpha") {
      o->alpha = true;
    } else if (a == "--wav") {
      if (!value) return Refuse("--wav takes a file");
      TrackOption t;
      t.wav = value;
      t.id = static_cast<uint32_t>(tracks.size());
      tracks.push_back(t);
      ++i;
    } else if (a == "--track-id" || a == "--compression") {
      uint64_t v = 0;
      if (tracks.empty()) return Refuse(a + " follows the --wav it belongs to");
      if (!number(&v) || v > 0xFFFFFFFFu) return Refuse(a + " takes a number");
      (a == "--track-id" ? tracks.back().id : tracks.back().compression) = static_cast<uint32_t>(v);
    } else if (a.size() > 1 && a[0] == '-') {
      return RefuseWithUsage("unknown option " + a);
    } else {
      o->positional.push_back(a);
    }
  }
  const std::string names = CountNames(o->positional, "encode takes INPUT and OUTPUT.vxa", 2);
  if (!names.empty()) return RefuseWithUsage(names);
  if (o->kbps && o->bytesPerFrame) return Refuse("give either --kbps or --bytes-per-frame");
  // Default ids can clash with given ones: "--wav a --wav b --track-id 0" gives both tracks id 0,
  // and the run is refused.
  for (size_t t = 0; t < tracks.size(); ++t)
    for (size_t u = 0; u < t; ++u)
      if (tracks[u].id == tracks[t].id)
        return Refuse("two sound tracks have the id " + std::to_string(tracks[t].id) +
                      " (--track-id); every track needs its own");
  return kParsed;
}

// Each --wav opened and described to the encoder library; false with the
// reason when one cannot be read.
bool DescribeTracks(const std::vector<TrackOption>& tracks, double seconds,
                    std::vector<WavSound>* sounds, std::vector<VexaTrackDescriptor>* descriptors,
                    std::string* error) {
  // Both vectors are sized once, before the loop, so the &sound stored in userData stays valid for
  // as long as sounds lives.
  sounds->resize(tracks.size());
  descriptors->resize(tracks.size());
  for (size_t t = 0; t < tracks.size(); ++t) {
    WavSound& sound = (*sounds)[t];
    if (!OpenWav(tracks[t].wav, &sound, error)) return false;
    const std::string padded = ShortSoundWarning(tracks[t].wav, sound, seconds);
    if (!padded.empty()) Warn(padded);
    VexaTrackDescriptor& d = (*descriptors)[t];
    d.id = tracks[t].id;
    d.rate = sound.rate;
    d.bits = sound.bits;
    d.channels = sound.channels;
    d.compression = tracks[t].compression;
    d.userData = &sound;
    d.reader = ReadSound;
  }
  return true;
}

// The budget of a frame in bytes and its ceiling (four times the budget):
// --bytes-per-frame, or --kbps by the frame rate, or half a bit per pixel
// when neither is given.
void FrameBudget(const EncodeOptions& o, const PictureSource& source, uint32_t* target,
                 uint32_t* ceiling) {
  uint64_t bytesPerFrame = o.bytesPerFrame;
  if (!bytesPerFrame) {
    // Example with --kbps 1000 at 25/1: 125000 bytes a second * 1 / 25 = 5000 bytes a frame. With
    // no rate option, 640x480 / 16 = 19200 bytes.
    bytesPerFrame = o.kbps ? o.kbps * 1000 / 8 * o.den / o.num
                           : static_cast<uint64_t>(source.width) * source.height / 16;
    // The target is clamped to 1..0xFFFFFFFF; the ceiling, four times the target, is computed in
    // 64 bits and clamped the same way.
    if (bytesPerFrame == 0) bytesPerFrame = 1;
    if (bytesPerFrame > 0xFFFFFFFFu) bytesPerFrame = 0xFFFFFFFFu;
  }
  const uint64_t ceiling64 = bytesPerFrame * 4;
  *target = static_cast<uint32_t>(bytesPerFrame);
  *ceiling = ceiling64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ceiling64);
}

// Every picture of the source into the compressor, then its close. A failed
// read, or an input cut inside its last picture, ends the movie: the frames
// before it are kept, as the close writes them (none read: nothing is kept),
// and the run fails.
int PutPicturesAndClose(VexaCompressor* h, PictureSource* source, const EncodeOptions& o,
                        uint32_t target, uint32_t ceiling) {
  uint32_t put = 0;
  {
    // The block ends the ReadAhead before the close, and before cutShort and error are read from
    // the source.
    ReadAhead pictures(source, source->frames);
    while (const std::vector<uint8_t>* picture = pictures.Next()) {
      VexaMakePutVideo(h, target, ceiling, 0, picture->data());
      ++put;
    }
  }
  // Fewer pictures than announced means a read failed; cutShort means a partial picture follows
  // the last whole one.
  const bool inputFailed = put < source->frames || source->cutShort;
  // Passes 1 only when no picture was put, so nothing is kept; with some pictures, the close keeps
  // them.
  const uint64_t size = VexaMakeClose(h, inputFailed && put == 0 ? 1 : 0);
  if (g_progressShown) std::fputc('\n', stderr);
  if (inputFailed) {
    const std::string& output = o.positional[1];
    const std::string why = source->error.empty() ? "it ends early" : source->error;
    const std::string kept =
        put ? output + " holds the " + std::to_string(put) + " frames before it"
            : "nothing was written";
    // put + 1 is the one-based number of the picture that could not be read.
    std::fprintf(stderr, "vexahost: reading frame %u of %s failed: %s; %s\n", put + 1,
                 o.positional[0].c_str(), why.c_str(), kept.c_str());
    return 1;
  }
  // An input failure is reported first; only after it come the library's own errors, with the
  // host's line added for a write failure.
  if (g_failed) {
    if (g_writeFailed) SayNotWritten(o.positional[1], true);
    return 1;
  }
  std::fprintf(stderr, "vexahost: %u frames, %llu bytes\n", put,
               static_cast<unsigned long long>(size));
  return 0;
}

}  // namespace

int Encode(int argc, char** argv) {
  EncodeOptions o;
  if (const int refused = ParseEncodeOptions(argc, argv, &o); refused != kParsed) return refused;
  // The options' decimal parts add up: gray is 100, alpha 1000.
  const uint32_t options = (o.gray ? VEXA_MAKE_GRAY : 0) + (o.alpha ? VEXA_MAKE_ALPHA : 0);

  std::string error;
  auto source = OpenPictureSource(o.positional[0], o.width, o.height, &error);
  if (!source) return Fail(error);
  // num is 0 only when --fps was not given, so the source's own rate is used then.
  if (o.num == 0) {
    o.num = source->rateNumerator;
    o.den = source->rateDenominator;
  }
  if (o.num == 0 || o.den == 0) return Refuse(o.positional[0] + " needs --fps N/D");
  if (source->frames == 0) return Fail(o.positional[0] + " holds no whole picture");
  g_frames = source->frames;

  // The output is written as OUTPUT.tmp and renamed over OUTPUT at the end:
  // neither may be an input.
  const std::string& output = o.positional[1];
  // Every file the source reads and every --wav are inputs that neither OUTPUT nor OUTPUT.tmp may
  // be.
  std::vector<std::string> inputs = source->files;
  for (const TrackOption& t : o.tracks) inputs.push_back(t.wav);
  const std::string refused =
      CheckOutputs({output, output + ".tmp"}, inputs, {output, TemporaryLabel(output)});
  if (!refused.empty()) return Refuse(refused);
  if (const int code = CheckLibraryOutput(output)) return code;

  // Example: 250 frames at 25/1 give 10 seconds, the length each WAV is checked against for the
  // short-sound warning.
  const double seconds = static_cast<double>(source->frames) * o.den / o.num;
  std::vector<WavSound> sounds;
  std::vector<VexaTrackDescriptor> descriptors;
  if (!DescribeTracks(o.tracks, seconds, &sounds, &descriptors, &error)) return Fail(error);
  uint32_t target = 0, ceiling = 0;
  FrameBudget(o, *source, &target, &ceiling);

  // workers is 0 when --workers was not given, and the library's own count is then kept.
  if (o.workers) VexaMakeSetMaxCPUs(static_cast<uint32_t>(o.workers));
  // Built before VexaMake: its constructor clears the name a previous run noted, so a moved
  // temporary reported during VexaMake is the one recorded.
  LibraryTemporary temporary(output);
  // The row pitch is width * 4, one BGRA row.
  VexaCompressor* h = VexaMake(
      output.c_str(), static_cast<int32_t>(source->width * 4), source->width, source->height,
      source->frames, static_cast<uint32_t>(o.key), options, o.num, o.den,
      static_cast<uint32_t>(descriptors.size()), descriptors.empty() ? nullptr : descriptors.data(),
      static_cast<int32_t>(o.lookAhead), Progress);
  // The library has already printed its error through Progress; the host adds its line only for a
  // write failure, with made false since no temporary is held.
  if (!h) {
    if (g_writeFailed) SayNotWritten(output, false);
    return 1;
  }
  // From here until temporary is destroyed, an interrupt removes OUTPUT.tmp, or the library's
  // moved name for it.
  temporary.Made();
  return PutPicturesAndClose(h, source.get(), o, target, ceiling);
}

}  // namespace vexahost
