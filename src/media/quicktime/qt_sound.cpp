// QTSFile: a movie's sound exported as PCM, one stretch of up to a second at a
// time.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "media/quicktime/qt_path.h"
#include "media/quicktime/qt_rules.h"
#include "media/quicktime/qt_toolbox.h"
#include "media/quicktime/quicktime.h"

namespace vexa::qt {
namespace {

// Reported when either the sound handle or the exporter cannot be made.
constexpr char kNoExporterText[] =
    "QuickTime was not installed with authoring support!\n\n"
    "This means you can't export the audio in your movies.\n\n"
    "Please redownload and reinstall QuickTime and choose\n"
    "the Full installation (or the Custom installation with\n"
    "authoring support).";

// Filled in with the export error number by snprintf.
constexpr char kExportFailedFormat[] =
    "QuickTime was not able to decompress the audio track (error %i)!\n\n"
    "This means either the full version of QuickTime isn't installed,\n"
    "or your input file uses an obscure or broken audio codec.\n\n"
    "In either case, this means you can't export the audio in your movies.\n\n"
    "Please try redownloading and reinstalling QuickTime and choose\n"
    "the Full installation (sometimes uninstalling first helps).";

// The most bytes of silence QTSFileGet returns when no sound could be exported.
constexpr uint32_t kSilenceBytes = 16;
// Offsets from the header start to the data that follows it, for the standard header and for the
// others.
constexpr uint32_t kStandardHeaderBytes = 22;
constexpr uint32_t kExtendedHeaderBytes = 64;
constexpr uint32_t kEncodeStandard = 0, kEncodeExtended = 0xFF;

// The next export length in movie time units: the time scale's worth (one second's units) or
// whatever remains, whichever is less.
uint32_t Stretch(const QTSFile* f) {
  return std::min(f->remainingDuration, f->timeScale);
}

// Locates the exported data of the sound handle: false when there is none.
// The byte count is kept inside the handle where the data lies in it.
bool ExportedData(const QTSFile* f, const SoundHeader& h, const uint8_t** data, uint32_t* bytes,
                  uint32_t* sampleFrames) {
  // Each encoding yields a byte count and a frame count. Example: standard 16-bit stereo has block
  // 4, so a byteCount of 4000 gives 1000 frames; extended uses frameCount * block; compressed uses
  // frameCount * bytesPerFrame.
  uint64_t count;
  uint32_t offset;
  if (h.encode == kEncodeStandard) {
    offset = kStandardHeaderBytes;
    count = h.byteCount;
    *sampleFrames = h.byteCount / f->block;
  } else if (h.encode == kEncodeExtended) {
    offset = kExtendedHeaderBytes;
    count = uint64_t(h.frameCount) * f->block;
    *sampleFrames = h.frameCount;
  } else {
    offset = kExtendedHeaderBytes;
    count = uint64_t(h.frameCount) * h.bytesPerFrame;
    *sampleFrames = h.frameCount;
  }
  // A sample pointer is used as it stands with the count unchecked; otherwise the data follows the
  // header, and the count is cut to what the handle holds past the header.
  if (h.samples) {
    *data = h.samples;
  } else {
    if (!h.header || h.available < offset) return false;
    *data = h.header + offset;
    count = std::min<uint64_t>(count, h.available - offset);
  }
  *bytes = uint32_t(std::min<uint64_t>(count, 0xFFFFFFFFu));
  return true;
}

// Exports the next stretch into the pending bytes; false when nothing came
// (the start has then moved on all the same when the export itself worked).
bool ExportNext(Toolbox& tb, QTSFile* f) {
  // Nothing is exported once the whole duration has been consumed.
  if (f->remainingDuration == 0) return false;
  if (tb.ExportSound(f->exporter, f->movie, f->soundTrack, f->startTime, Stretch(f),
                     f->soundHandle) != 0)
    return false;
  SoundHeader h{};
  const uint8_t* data = nullptr;
  uint32_t bytes = 0, sampleFrames = 0;
  if (!tb.FindSoundHeader(f->soundHandle, &h) || !ExportedData(f, h, &data, &bytes, &sampleFrames))
    return false;
  // Points into the handle, or at the header's sample pointer, so it is valid only until the next
  // export refills the handle.
  f->pendingData = const_cast<uint8_t*>(data);
  f->pendingBytes = bytes;
  // Stepping by at least one unit means an export that yields zero frames still moves the start
  // on, instead of repeating the same segment.
  uint32_t step = std::max<uint32_t>(sampleFrames, 1);
  f->startTime += step;
  // Taking the minimum keeps the unsigned remainder from wrapping below zero.
  f->remainingDuration -= std::min(step, f->remainingDuration);
  // A zero-byte export returns false, which ends the current QTSFileGet loop even while duration
  // remains.
  return bytes != 0;
}

// Each resource is checked before release, so half-built files from QTSFileOpen can be disposed;
// the struct is zeroed before it is freed.
void Dispose(Toolbox& tb, QTSFile* f) {
  if (f->exporter) tb.CloseComponent(f->exporter);
  if (f->soundHandle) tb.DisposeHandle(f->soundHandle);
  if (f->movie) tb.DisposeMovie(f->movie);
  std::memset(f, 0, sizeof *f);
  utilfree(f);
}

}  // namespace
}  // namespace vexa::qt

using namespace vexa::qt;

VEXA_EXTERN_C QTSFile* VEXA_WINAPI QTSFileOpen(const char* name, uint32_t track,
                                               MediaCallback callback) {
  // Start runs once per process; later calls only return its recorded result.
  if (!name || !Start()) return nullptr;
  Toolbox& tb = ActiveToolbox();
  FullPath path;
  // Names of 764 bytes or more are refused before they are expanded.
  if (!path.Expand(name)) return nullptr;
  Movie movie = nullptr;
  if (tb.OpenMovie(path.text, &movie) != 0 || !movie) return nullptr;
  auto* f = static_cast<QTSFile*>(utilmalloc(sizeof(QTSFile)));
  if (!f) {
    tb.DisposeMovie(movie);
    return nullptr;
  }
  // Zeroing every field first lets Dispose run at any later failure point.
  std::memset(f, 0, sizeof *f);
  f->movie = movie;

  uint64_t frameRateNumerator = 0;
  // Without an enabled video track the numerator stays 0.
  if (Track video = tb.EnabledTrackOfType(movie, kVideoMediaType))
    frameRateNumerator = uint64_t(tb.TrackMedia(video).sampleCount) * tb.MovieTimeScale(movie);
  // Track numbers count from 1, and 0 is taken as the first audible track.
  f->soundTrack = tb.TrackWithCharacteristic(movie, kAudibleCharacteristic, track ? track : 1);
  if (!f->soundTrack) {
    Dispose(tb, f);
    return nullptr;
  }
  MediaInfo media = tb.TrackMedia(f->soundTrack);
  // From here on, movie times and durations are in the sound media's time scale.
  tb.SetMovieTimeScale(movie, media.timeScale);
  SoundFormat format = tb.TrackSoundFormat(f->soundTrack);
  // PCM of 8 or 16 bits at a real rate is all the sound input can take.
  if (format.channels == 0 || format.channels > 8 || (format.bits != 8 && format.bits != 16) ||
      format.rate == 0 || format.rate > 0xFFFF) {
    Dispose(tb, f);
    return nullptr;
  }
  f->channels = format.channels;
  f->bits = format.bits;
  f->rate = format.rate;
  // Bytes per sample frame. Example: 2 channels of 16 bits give 4.
  f->block = f->channels * f->bits / 8;
  // The media duration times the block size, saturated at 32 bits.
  f->totalBytes = uint32_t(std::min<uint64_t>(uint64_t(media.duration) * f->block, 0xFFFFFFFFu));
  f->timeScale = tb.MovieTimeScale(movie);
  f->duration = tb.MovieDuration(movie);
  f->remainingDuration = f->duration;
  FitRate(frameRateNumerator, f->duration, &f->frameRateNumerator, &f->frameRateDenominator);

  // Twice rate * block bytes. Example: 44100 Hz stereo 16-bit gives 44100 * 4 * 2 = 352800.
  f->soundHandle = tb.NewHandle(f->rate * f->block * 2);
  f->exporter = f->soundHandle ? tb.OpenExporter() : nullptr;
  if (!f->exporter) {
    vexa::media::Report(callback, kNoExporterText, vexa::media::kReportWarning);
    Dispose(tb, f);
    return nullptr;
  }
  // The rate goes in as 16.16 fixed point; limiting the rate to 0xFFFF above keeps rate << 16
  // within 32 bits.
  tb.SetExportDescription(f->exporter, ExportDescription{kSoundFormatTwos, uint16_t(f->channels),
                                                         uint16_t(f->bits), f->rate << 16});
  // This trial export of the first stretch only checks that export works. Its data is never read,
  // because startTime stays 0 and pendingBytes stays 0, so the first QTSFileGet exports from 0
  // again.
  if (int32_t err =
          tb.ExportSound(f->exporter, movie, f->soundTrack, 0, Stretch(f), f->soundHandle);
      err != 0) {
    // The 16 extra bytes hold the digits that %i expands to.
    char text[sizeof kExportFailedFormat + 16];
    std::snprintf(text, sizeof text, kExportFailedFormat, int(err));
    vexa::media::Report(callback, text, vexa::media::kReportWarning);
    Dispose(tb, f);
    return nullptr;
  }
  return f;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QTSFileGet(QTSFile* f, void* buffer, uint32_t bytes) {
  if (!f || !buffer) return 0;
  Toolbox& tb = ActiveToolbox();
  // Messages are dispatched on every call, even when nothing is delivered.
  tb.DispatchMessages();
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t delivered = 0;
  // Pending bytes are drained first, and a new stretch is exported only when they run out.
  while (delivered < bytes) {
    if (f->pendingBytes == 0 && !ExportNext(tb, f)) break;
    uint32_t n = std::min(f->pendingBytes, bytes - delivered);
    std::memcpy(out + delivered, f->pendingData, n);
    delivered += n;
    f->pendingData += n;
    f->pendingBytes -= n;
  }
  // Example: asking for 100 bytes with nothing exported returns 16 bytes; 8-bit samples are filled
  // with 0x80 and all others with 0.
  if (delivered == 0) {
    // Silence, never more than the caller asked for.
    delivered = std::min(kSilenceBytes, bytes);
    std::memset(out, f->bits == 8 ? 0x80 : 0, delivered);
  }
  return delivered;
}

VEXA_EXTERN_C void VEXA_WINAPI QTSFileGoto(QTSFile* f, uint32_t milliseconds) {
  if (!f) return;
  // Example: 1500 ms at time scale 44100 gives 66150, clamped to the duration.
  uint64_t start = uint64_t(milliseconds) * f->timeScale / 1000;
  f->startTime = uint32_t(std::min<uint64_t>(start, f->duration));
  f->remainingDuration = f->duration - f->startTime;
  // Pending bytes from the old position are dropped, so the next QTSFileGet exports from the new
  // start.
  f->pendingBytes = 0;
}

VEXA_EXTERN_C void VEXA_WINAPI QTSFileClose(QTSFile* f) {
  if (f) Dispose(ActiveToolbox(), f);
}
