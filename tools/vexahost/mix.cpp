// vexahost mix: a Vexa file's sound tracks replaced, removed or added from
// WAV files, its pictures copied, through the encoder library's VexaMix.
#include <cstring>
#include <fstream>

#include "host.h"
#include "vexamake.h"

namespace vexahost {

namespace {

// File-scope flags, because MixProgress ignores its user pointer; g_failed is set by any error
// text, even when VexaMix still returns a size.
bool g_failed = false;
bool g_writeFailed = false;  // the library's text said a write or the temporary failed
// Points at MixTracks' local LibraryTemporary only while VexaMix runs; it is null before and
// after, so a late callback touches nothing.
LibraryTemporary* g_temporary = nullptr;
const char* g_input = "";      // named in the library's texts about the input
bool g_madeTemporary = false;  // a frame was copied: the library made OUTPUT.tmp

// What the host needs of the input's header: its frames, rate and track ids.
// False when it cannot be read (the library then says why).
struct InputMovie {
  uint32_t frames = 0, num = 0, den = 0;
  std::vector<uint32_t> ids;
};
// Reads a 44-byte header at offset as little-endian words: frames at 8, rate at 28 and 32, track
// count at 40; the 4-byte ids follow after 8 bytes per track, e.g. with 2 tracks the 8 id bytes
// start at offset + 60.
bool ReadInputMovie(const std::string& name, uint64_t offset, InputMovie* movie) {
  std::ifstream in(name, std::ios::binary);
  uint8_t h[44];
  if (!in.seekg(static_cast<std::streamoff>(offset)) ||
      !in.read(reinterpret_cast<char*>(h), sizeof h))
    return false;
  // The top byte is cast to uint32_t so a byte of 0x80 or more is shifted in unsigned arithmetic,
  // not as a signed int.
  auto word = [&](size_t at) {
    return h[at] | h[at + 1] << 8 | h[at + 2] << 16 | static_cast<uint32_t>(h[at + 3]) << 24;
  };
  const uint32_t tracks = word(40);
  // Bounds the id buffer at 1 KiB when the count field is damaged.
  if (tracks > 256) return false;
  movie->frames = word(8);
  movie->num = word(28);
  movie->den = word(32);
  std::vector<uint8_t> ids(4 * tracks);
  if (!in.seekg(static_cast<std::streamoff>(offset + 44 + 8 * tracks)) ||
      !in.read(reinterpret_cast<char*>(ids.data()), static_cast<std::streamsize>(ids.size())))
    return false;
  for (uint32_t t = 0; t < tracks; ++t) {
    const uint8_t* p = &ids[4 * t];
    movie->ids.push_back(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
  return true;
}

// Kind 2 is an error text, printed and remembered; any other kind is a note, after which the
// library's OUTPUT.tmp exists, so LibraryTemporary is told through Made().
int32_t VEXA_WINAPI MixProgress(int32_t kind, void*, const char* text) {
  if (kind == 2) {
    // 19 is the length of the literal, so the text is prefixed with the input's name only when it
    // starts with exactly that phrase.
    const bool aboutInput = text && std::strncmp(text, "Couldn't open input", 19) == 0;
    std::fprintf(stderr, "vexahost: %s%s%s\n", aboutInput ? g_input : "", aboutInput ? ": " : "",
                 text ? text : "error");
    g_failed = true;
    // Only these prefixes count as a write failure; other errors (e.g. about the input) end the
    // run without the not-written message.
    g_writeFailed = g_writeFailed || (text && (std::strncmp(text, "Couldn't create", 15) == 0 ||
                                               std::strncmp(text, "Vexa couldn't", 13) == 0));
  } else {
    NoteLibraryText(text);
    g_madeTemporary = true;
    if (g_temporary) g_temporary->Made();
  }
  return 0;
}

}  // namespace

// Parses the options, refuses duplicate ids and outputs that collide with inputs, reads the
// input's header only for warnings, then hands one descriptor per --wav or --remove to VexaMix.
int MixTracks(int argc, char** argv) {
  std::vector<std::string> positional;
  uint32_t num = 0, den = 0;
  int64_t delay = 0;
  uint64_t offset = 0;
  struct Track {
    std::string wav;  // empty: remove
    uint32_t id = 0, compression = 0;
  };
  std::vector<Track> tracks;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    uint64_t v = 0;
    // Consumes the option's value (++i) only when it parses and is within limit, so a failed
    // option never skips the next argument.
    auto number = [&](uint64_t limit) {
      if (!ParseNumber(value, &v) || v > limit) return false;
      ++i;
      return true;
    };
    if (a == "--fps") {
      if (!value || !ParseFraction(value, &num, &den)) return Refuse("--fps takes N/D");
      ++i;
    } else if (a == "--delay") {
      if (!number(0x7FFFFFFF)) return Refuse("--delay takes a number of frames + 1");
      delay = static_cast<int64_t>(v);
    } else if (a == "--delay-ms") {
      if (!number(0x7FFFFFFF)) return Refuse("--delay-ms takes milliseconds");
      // Milliseconds are stored negated so one signed value carries both forms; --delay-ms 250
      // gives -250, and the later of --delay and --delay-ms wins.
      delay = -static_cast<int64_t>(v);
    } else if (a == "--offset") {
      // 32 bits at most, because VexaMix takes the offset as a uint32_t.
      if (!number(0xFFFFFFFFu)) return Refuse("--offset takes a byte offset");
      offset = v;
    } else if (a == "--remove") {
      if (!number(0xFFFFFFFFu)) return Refuse("--remove takes a track id");
      Track t;
      t.id = static_cast<uint32_t>(v);
      tracks.push_back(t);
    } else if (a == "--wav") {
      if (!value) return Refuse("--wav takes a file");
      Track t;
      t.wav = value;
      // The default id is the entry's position among all --wav and --remove entries, so --remove 5
      // --wav a.wav gives the WAV id 1.
      t.id = static_cast<uint32_t>(tracks.size());
      tracks.push_back(t);
      ++i;
    } else if (a == "--track-id" || a == "--compression") {
      // Only the latest entry is changed, and only if it is a --wav; a --remove entry takes no
      // --track-id.
      if (tracks.empty() || tracks.back().wav.empty())
        return Refuse(a + " follows the --wav it belongs to");
      if (!number(0xFFFFFFFFu)) return Refuse(a + " takes a number");
      (a == "--track-id" ? tracks.back().id : tracks.back().compression) = static_cast<uint32_t>(v);
    } else if (a.size() > 1 && a[0] == '-') {
      return RefuseWithUsage("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  const std::string names = CountNames(positional, "mix takes INPUT.vxa and OUTPUT.vxa", 2);
  if (!names.empty()) return RefuseWithUsage(names);
  if (tracks.empty()) return Refuse("mix needs a --wav or a --remove");
  // Compares every pair, so --wav a.wav --wav b.wav --track-id 0 is refused: both carry id 0.
  for (size_t t = 0; t < tracks.size(); ++t)
    for (size_t u = 0; u < t; ++u)
      if (tracks[u].id == tracks[t].id)
        return Refuse("track id " + std::to_string(tracks[t].id) +
                      " is given twice (--wav, --track-id, --remove); each needs its own");

  // The result is written as OUTPUT.tmp and renamed over OUTPUT at the end,
  // after the input is read and closed: OUTPUT may be the input itself, but
  // neither may be a WAV file read, and OUTPUT.tmp not the input.
  const std::string &input = positional[0], &output = positional[1];
  std::vector<std::string> wavs;
  for (const Track& t : tracks)
    if (!t.wav.empty()) wavs.push_back(t.wav);
  // First OUTPUT and OUTPUT.tmp must differ from each other and from every WAV; then OUTPUT.tmp
  // must not be the input, while OUTPUT itself may be.
  std::string refused =
      CheckOutputs({output, output + ".tmp"}, wavs, {output, TemporaryLabel(output)});
  if (refused.empty()) refused = CheckOutputs({output + ".tmp"}, {input}, {TemporaryLabel(output)});
  if (!refused.empty()) return Refuse(refused);
  if (const int code = CheckLibraryOutput(output)) return code;

  InputMovie movie;
  // When the header cannot be read, the warnings and the length check are skipped but the mix is
  // still attempted, and the library reports the input.
  const bool known = ReadInputMovie(input, offset, &movie);
  if (known) {
    for (const Track& t : tracks) {
      bool found = false;
      for (uint32_t id : movie.ids) found = found || id == t.id;
      if (t.wav.empty() && !found)
        Warn("--remove " + std::to_string(t.id) + ": " + input +
             " has no track with this id; nothing is removed");
    }
    // A --fps rate replaces the header's for the length check, as it is also passed to VexaMix.
    if (num) movie.num = num, movie.den = den;
  }

  std::string error;
  // Sized once and never resized, so each descriptor's userData pointer into sounds stays valid
  // through VexaMix.
  std::vector<WavSound> sounds(tracks.size());
  std::vector<VexaTrackDescriptor> descriptors(tracks.size());
  for (size_t t = 0; t < tracks.size(); ++t) {
    VexaTrackDescriptor& d = descriptors[t];
    d.id = tracks[t].id;
    // A --remove entry keeps only its id, rate 1 and no reader.
    d.rate = 1;  // unused until the library marks it
    if (tracks[t].wav.empty()) continue;
    if (!OpenWav(tracks[t].wav, &sounds[t], &error)) return Fail(error);
    if (known && movie.num && movie.den) {
      // The new sound fills the movie's length after the leading silence.
      double seconds = static_cast<double>(movie.frames) * movie.den / movie.num;
      if (delay > 0) seconds -= static_cast<double>(delay - 1) * movie.den / movie.num;
      if (delay < 0) seconds -= static_cast<double>(-delay) / 1000;
      const std::string padded = ShortSoundWarning(tracks[t].wav, sounds[t], seconds);
      if (!padded.empty()) Warn(padded);
    }
    d.rate = sounds[t].rate;
    d.bits = sounds[t].bits;
    d.channels = sounds[t].channels;
    d.compression = tracks[t].compression;
    d.userData = &sounds[t];
    d.reader = ReadSound;
  }
  LibraryTemporary temporary(output);
  g_temporary = &temporary;
  g_input = input.c_str();
  // A zero size means the library produced nothing.
  const uint32_t size =
      VexaMix(input.c_str(), output.c_str(), static_cast<uint32_t>(offset), num, den,
              static_cast<int32_t>(delay), static_cast<uint32_t>(descriptors.size()),
              descriptors.data(), MixProgress);
  g_temporary = nullptr;
  if (!size || g_failed) {
    // The second argument tells SayNotWritten whether a size came back or a frame was copied.
    if (g_writeFailed) SayNotWritten(output, size != 0 || g_madeTemporary);
    return 1;
  }
  std::fprintf(stderr, "vexahost: %u bytes\n", size);
  return 0;
}

}  // namespace vexahost
