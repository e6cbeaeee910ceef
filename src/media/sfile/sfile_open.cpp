// SFileOpen: the probe chain over the source kinds, the track choice of the
// movie kinds, the range step and the output format.
#include <cstdio>
#include <cstring>

#include "common/export_guard.h"
#include "common/memory.h"
#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/movie.h"
#include "kavrin/kavin.h"
#include "media/list/list_work.h"
#include "media/movie_additions/audio_track.h"
#include "media/sfile/media_sources.h"
#include "media/sfile/sfile.h"
#include "media/sfile/wave_header.h"
#include "platform/crash_guard.h"
#include "platform/file.h"
#include "platform/heap.h"
#include "utility/qel_file/qel_file.h"

namespace vexa::sfile {

const char kTextNoFiles[] = "No files in the list file.";
const char kTextNoKavrinTrack[] = "No sound found in the specified Kavrin track.";
const char kTextNoKavrinSound[] = "No sound found in the Kavrin file.";
const char kTextNoVexaSound[] = "No sound found in the Vexa file.";
const char kTextOpenError[] = "Error opening the audio input file.";
const char kTextListTooLong[] = "The list names too many files to open in one call.";
const char kTextOutOfMemory[] = "Out of memory";

namespace {

constexpr uint32_t kReadChunk = 16384;
// Two seconds of a Kavrin track, or its largest raw chunk, fit up to this
// size; a frame's sound beyond it is dropped, never written past it.
constexpr uint32_t kLargestBuffer = 8u << 20;
// Lists inside lists: deeper nesting (a list naming itself) is refused.
constexpr int kMaxListDepth = 8;
// A list's byte total is held here, far past any source's.
constexpr uint64_t kTotalLimit = 1ull << 62;
thread_local int listDepth = 0;
// Entries refused because the lists above them nest too deep: a count that
// met one holds only at the depth it was made.
thread_local uint32_t nestingCuts = 0;

bool NameIsList(const char* name) {
  const char* ext = HasExtension(name);
  return ext && CompareTextNoCase(ext, ".LST") == 0;
}

bool NameIsExecutable(const char* name) {
  const char* ext = HasExtension(name);
  return ext && (CompareTextNoCase(ext, ".EXE") == 0 || CompareTextNoCase(ext, ".SCR") == 0);
}

bool NameIsQuickTime(const char* name) {
  const char* ext = HasExtension(name);
  return ext && (CompareTextNoCase(ext, ".QT") == 0 || CompareTextNoCase(ext, ".MOV") == 0);
}

uint32_t ReadQel(void* context, uint64_t position, void* to, uint32_t n) {
  auto* f = static_cast<QELFile*>(context);
  QELFileSetPos(f, position);
  if (QELFileGetPos(f) != position) return 0;
  return QELFileGet(f, to, n);
}

uint64_t BytesPerSecond(const SFile* s) {
  return static_cast<uint64_t>(s->srcRate) * s->srcBlock;
}

void SetSourceFormat(SFile* s, uint32_t rate, uint32_t bits, uint32_t channels) {
  s->srcRate = rate;
  s->srcBits = bits;
  s->srcChannels = channels;
  s->srcBlock = channels * bits / 8;
}

// Kind 1: a raw PCM file (raw format word) or a WAV file.
// A WAV of a kind of sound this input does not read names it in *kindRefused
// (kindSize bytes).
bool OpenWave(SFile* s, const char* name, uint32_t rawFormat, uint64_t rawOffset, bool* refused,
              char* kindRefused, size_t kindSize) {
  QELFile* f = QELFileOpen(kReadChunk, name, QELFileModeRead);
  if (!f) return false;
  const uint64_t size = QELFileSize(f);
  if (rawFormat) {
    const uint32_t rate = rawFormat >> 3;
    if (rate == 0) {  // a layout word without a rate cannot be converted
      QELFileClose(f);
      *refused = true;
      return false;
    }
    SetSourceFormat(s, rate, (rawFormat & 2) ? 16 : 8, (rawFormat & 1) ? 2 : 1);
    uint64_t offset = rawOffset;
    if (size == 0)
      offset = 0;
    else if (offset >= size)
      offset = size - 1;
    s->dataStart = offset;
    s->total = size - offset;
  } else {
    WaveFormat w{};
    const WaveSource source{f, size, ReadQel};
    bool damaged = false;
    if (!ParseWaveHeader(source, &w, &damaged, kindRefused, kindSize)) {
      QELFileClose(f);
      // A WAV file whose chunks run past its end is refused here: no other
      // reader is given it (some platform readers never return on one).
      *refused = damaged;
      return false;
    }
    SetSourceFormat(s, w.rate, w.bits, w.channels);
    s->dataStart = w.dataStart;
    s->total = w.dataBytes;
  }
  QELFileSetPos(f, s->dataStart);
  s->soundFile = f;
  s->kind = kSFileWave;
  CopyText(s->kindText, "Wave", sizeof s->kindText);
  s->bufferSize = kReadChunk;
  return true;
}

// Kind 2 from an open Kavrin stream; the movie is closed on failure.
bool TakeKavrinTrack(SFile* s, KavinMovie* m, int32_t track, uint32_t* period) {
  const uint32_t* words = m->header.trackWords;
  int32_t index = -1;
  if (track != 0) {
    if (track > 0) index = track <= 7 ? track - 1 : 6;
    if (index < 0 || words[index] == 0 || (words[index] & kKavinTrackRateMask) == 0) {
      vexa::media::Report(s->callback, kTextNoKavrinTrack, vexa::media::kReportError);
      KavinClose(m);
      return false;
    }
  } else {
    for (int32_t t = 0; t < 7 && index < 0; ++t)
      if (words[t] != 0 && (words[t] & kKavinTrackRateMask) != 0) index = t;
    if (index < 0) {
      vexa::media::Report(s->callback, kTextNoKavrinSound, vexa::media::kReportError);
      KavinClose(m);
      return false;
    }
    CopyText(s->kindText, "Kavrin", sizeof s->kindText);
  }
  const uint32_t word = words[index];
  SetSourceFormat(s, word & kKavinTrackRateMask, (word & kKavinTrack16Bit) ? 16 : 8,
                  (word & kKavinTrackStereo) ? 2 : 1);
  s->kavinTrackMask = 0x2000u << index;
  uint64_t buffer = 2 * BytesPerSecond(s);
  const int32_t p = m->header.framePeriod;
  // A header period of 0 ("no period"): 15 frames a second.
  *period = p > 0 ? static_cast<uint32_t>(p) * 100u : p < 0 ? 0u - static_cast<uint32_t>(p) : 0;
  if (word & kKavinTrackCompressed) {
    // Compressed: the sound over the stream's duration.
    const uint64_t bytes = *period ? BytesPerSecond(s) * m->header.frameCount * *period / 100000
                                   : BytesPerSecond(s) * m->header.frameCount / 15;
    s->total = bytes & ~3ull;
  } else {
    // Raw: every byte the chunks hold; the buffer takes the largest.
    uint32_t largest = 0;
    s->total = KavinTrackChunkBytes(m, static_cast<uint32_t>(index), &largest);
    if (largest > buffer) buffer = largest;
  }
  if (*period == 0) *period = 100000 / 15;
  s->bufferSize = static_cast<uint32_t>(buffer < kLargestBuffer ? buffer : kLargestBuffer);
  s->kavinMovie = m;
  s->kind = kSFileKavrin;
  return true;
}

// Kind 6 from an open Vexa movie; the movie is closed on failure.
bool TakeVexaTrack(SFile* s, VexaMovie* m, int32_t track, uint32_t* period) {
  m->videoOn = 0;  // frames decode only their sound
  VexaAudioTrack* chosen = nullptr;
  for (uint32_t k = 0; k < m->trackCount; ++k) {
    if (static_cast<int32_t>(m->trackIds[k]) != track) continue;
    VexaAudioTrack* t = VexaAudioTrackOpen(m, k);
    if (!t) continue;
    VexaAudioTrackClose(chosen);  // the last one opened is used
    chosen = t;
  }
  if (!chosen || m->rateNumerator == 0) {
    VexaAudioTrackClose(chosen);
    vexa::media::Report(s->callback, kTextNoVexaSound, vexa::media::kReportError);
    VexaMovieClose(m);
    return false;
  }
  SetSourceFormat(s, chosen->sampleRate, chosen->bits, chosen->channels);
  s->bufferSize = chosen->largestOutput ? chosen->largestOutput : 4;
  *period = static_cast<uint32_t>(100000ull * m->rateDenominator / m->rateNumerator);
  const uint64_t bytes = BytesPerSecond(s) * m->frameCount * *period / 100000;
  s->total = bytes & ~3ull;
  s->vexaMovie = m;
  s->vexaTrack = chosen;
  s->kind = kSFileVexa;
  return true;
}

// The movie appended to an executable; *failed when a track choice refused.
bool OpenExecutable(SFile* s, const char* name, int32_t track, uint32_t* period, bool* failed) {
  uint32_t offset = 0;
  if (!ExecutableMovieOffset(name, &offset)) return false;
  plat::File* f = plat::FileOpen(name, plat::kFileRead, plat::FileShare::kRead,
                                 plat::FileMode::kOpenExisting, plat::kFileSequential);
  if (!f) return false;
  const intptr_t native = plat::FileNative(f);
  const void* handle = reinterpret_cast<const void*>(native);
  if (plat::FileSeek(f, offset)) {
    if (KavinMovie* k = KavinOpen(handle, kKavinOpenHandle, 0)) {
      s->executableHandle = reinterpret_cast<intptr_t>(f);
      if (TakeKavrinTrack(s, k, track, period)) return true;
      *failed = true;
      return false;
    }
  }
  if (plat::FileSeek(f, offset)) {
    VexaSetNextSoundTracks(0, nullptr);
    // Sound alone: no picture planes, whatever size the header gives.
    if (VexaMovie* v = VexaMovieOpen(handle, 0x8A04000 | kVexaOpenNoVideo)) {
      s->executableHandle = reinterpret_cast<intptr_t>(f);
      if (TakeVexaTrack(s, v, track, period)) return true;
      *failed = true;
      return false;
    }
  }
  plat::FileClose(f);
  return false;
}

// The media readers in the order the name asks for.
bool OpenMedia(SFile* s, const char* name, int32_t track, uint32_t* period) {
  using Attempt = bool (*)(SFile*, const char*, int32_t, uint32_t*);
  static const Attempt directShow = [](SFile* f, const char* n, int32_t, uint32_t* p) {
    return OpenDirectShowSound(f, n, p);
  };
  static const Attempt avi = OpenAviSound, quickTime = OpenQuickTimeSound;
  const Attempt qtFirst[3] = {quickTime, directShow, avi};
  const Attempt dsFirst[3] = {directShow, avi, quickTime};
  const Attempt* order = NameIsQuickTime(name) ? qtFirst : dsFirst;
  for (int i = 0; i < 3; ++i) {
    bool opened = false;
    if (plat::Guarded([&] { opened = order[i](s, name, track, period); }) && opened) return true;
  }
  return false;
}

void Finish(SFile* s, uint32_t rate, uint32_t bits, uint32_t channels) {
  s->remaining = s->total;
  s->end = s->total == 0;
  s->outRate = rate ? rate : s->srcRate;
  // Sources of more than 16 bits a sample deliver 16 unless asked for 8.
  s->outBits = (bits == 8 || bits == 16) ? bits : s->srcBits > 16 ? 16 : s->srcBits;
  s->outChannels = (channels == 1 || channels == 2) ? channels : s->srcChannels;
  s->outBlock = s->outChannels * s->outBits / 8;
}

// What a list entry gives before its range: the range's share follows by the
// range step's arithmetic, so one open serves every line that names it.
struct EntryFacts {
  uint32_t opened;  // 0: the entry does not open and counts nothing
  uint32_t kind, srcBlock, srcRate, period;
  uint32_t outRate, outBits, outChannels;
  uint32_t height;    // lists it holds, itself included (0: not a list)
  uint32_t cutDepth;  // the depth it was counted at when a list below it nested too deep, else 0
  uint64_t total;     // source bytes of the whole entry
};

bool TooLong(SFile* s) {
  vexa::media::Report(s->callback, kTextListTooLong, vexa::media::kReportError);
  return false;
}

// The facts of one entry: from what the call knows of it, or by opening it
// (and remembering them). False when the list fails here.
bool CountEntry(SFile* s, const char* entry, EntryFacts* f) {
  using vexa::media::ListRecallResult;
  const uint32_t tag[4] = {'S', s->outRate, s->outBits, s->outChannels};
  switch (vexa::media::ListRecall(entry, tag, sizeof tag, f, sizeof *f)) {
    case ListRecallResult::kSpent:
      return TooLong(s);
    case ListRecallResult::kHit:
      // Known, unless the depth it was counted at matters and differs.
      if (f->cutDepth ? f->cutDepth == static_cast<uint32_t>(listDepth)
                      : listDepth + f->height < kMaxListDepth)
        return true;
      break;
    case ListRecallResult::kMiss:
      break;
  }
  if (!vexa::media::ListTakeOpen(entry)) return TooLong(s);
  const uint32_t cutsBefore = nestingCuts;
  *f = EntryFacts{};
  if (SFile* e = OpenEntry(s, entry, 0, 0)) {
    *f = {1,          e->kind,        e->srcBlock,
          e->srcRate, e->framePeriod, e->outRate,
          e->outBits, e->outChannels, e->kind == kSFileList ? e->listHeight : 0u,
          0,          e->total};
    SFileClose(e);
  } else if (EntryShortOfMemory(s)) {
    // An entry missing for want of memory fails the list (and is not
    // remembered as an entry that does not open).
    return false;
  } else if (!vexa::media::ListTakeFailedOpen()) {
    return TooLong(s);
  }
  if (nestingCuts != cutsBefore) f->cutDepth = static_cast<uint32_t>(listDepth);
  vexa::media::ListRemember(entry, tag, sizeof tag, f, sizeof *f);
  return true;
}

// Kind 4: every entry counted once to size the list and settle its format.
bool OpenList(SFile* s, uint32_t* rate, uint32_t* bits, uint32_t* channels) {
  s->kind = kSFileList;
  CopyText(s->kindText, "List", sizeof s->kindText);
  s->outRate = *rate;
  s->outBits = *bits;
  s->outChannels = *channels;
  uint64_t total = 0;
  uint64_t lineTotal = 0;  // what the repeated line's entry gave
  bool formatKnown = false;
  uint32_t height = 1;
  char entry[kSFileTextBytes];
  for (;;) {
    int32_t start = 0, end = 0;
    const int32_t repeatBefore = s->repeatCount;
    ListNext(s, entry, sizeof entry, &start, &end);
    if (!entry[0]) break;
    if (s->repeatCount < repeatBefore) {
      // A repeat of a line naming one entry: the deliveries left (this one
      // included) add what its first gave, and none is opened.
      total = vexa::media::ListSaturatingAdd(total, lineTotal, static_cast<uint32_t>(repeatBefore),
                                             kTotalLimit);
      s->repeatCount = 0;
      continue;
    }
    lineTotal = 0;
    EntryFacts f;
    if (!CountEntry(s, entry, &f)) return false;
    if (f.height + 1 > height) height = f.height + 1;
    if (!f.opened) continue;
    if (!formatKnown) {  // what the caller left open comes from the first entry
      formatKnown = true;
      s->outRate = *rate = f.outRate;
      s->outBits = *bits = f.outBits;
      s->outChannels = *channels = f.outChannels;
    }
    // The entry's frames /S and /E, as the list reads it, in the list's format.
    const uint64_t ranged =
        RangeOf(f.kind, f.total, f.srcBlock, f.srcRate, f.period, -start, -end).total;
    const uint64_t den = uint64_t{f.srcBlock} * f.srcRate * 8;
    if (den)
      lineTotal = vexa::media::ListMulDiv(ranged, uint64_t{f.outRate} * f.outBits * f.outChannels,
                                          den, kTotalLimit);
    total = vexa::media::ListSaturatingAdd(total, lineTotal, 1, kTotalLimit);
  }
  if (!formatKnown) {
    vexa::media::Report(s->callback, kTextNoFiles, vexa::media::kReportError);
    return false;
  }
  SetSourceFormat(s, *rate, *bits, *channels);
  s->total = total - total % s->srcBlock;
  if (s->total == 0) {
    vexa::media::Report(s->callback, kTextNoFiles, vexa::media::kReportError);
    return false;
  }
  s->bufferSize = 4;
  s->listHeight = height;
  return true;
}

void RewindList(SFile* s) {
  if (s->listFile) QELFileSetPos(s->listFile, 0);
  s->sequenceNext = s->sequenceEnd = 0;
  s->repeatCount = 0;
}

SFile* Fail(SFile* s) {
  SFileClose(s);
  return nullptr;
}

}  // namespace

void CopyText(char* out, const char* text, size_t size) {
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memmove(out, text, n);
  out[n] = 0;
}

bool WithDefaultExtension(char* out, const char* name, const char* ext, size_t size) {
  const size_t n = std::strlen(name), e = HasExtension(name) ? 0 : std::strlen(ext);
  if (n + e >= size) return false;
  std::memmove(out, name, n);
  std::memcpy(out + n, ext, e);
  out[n + e] = 0;
  return true;
}

namespace {
// The last entry this thread opened failed for want of memory.
thread_local bool t_entryShortOfMemory = false;
}  // namespace

SFile* OpenEntry(SFile* list, const char* name, int32_t start, int32_t end) {
  // The note tells this open's shortage apart; one noted before is kept.
  const bool notedBefore = plat::OutOfMemoryNoted();
  plat::ClearOutOfMemoryNote();
  SFile* e = SFileOpen(name, list->outRate, list->outBits, list->outChannels, start, end, 0, 0, 0,
                       0, nullptr);
  t_entryShortOfMemory = !e && plat::OutOfMemoryNoted();
  if (notedBefore) plat::NoteOutOfMemory();
  return e;
}

bool EntryShortOfMemory(SFile* list) {
  if (!t_entryShortOfMemory) return false;
  vexa::media::Report(list->callback, kTextOutOfMemory, vexa::media::kReportError);
  return true;
}

RangeStep RangeOf(uint32_t kind, uint64_t total, uint32_t block, uint32_t rate, uint32_t period,
                  int32_t start, int32_t end) {
  auto toMs = [period](int32_t v, bool isStart) -> uint64_t {
    if (v >= 0) return static_cast<uint64_t>(v);
    const uint64_t n = 0ull - static_cast<int64_t>(v);
    if (period == 0) return n;
    return (isStart ? n - 1 : n) * period / 100;
  };
  RangeStep r{false, toMs(start, true), 0, total};
  const uint64_t endMs = toMs(end, false);
  if (r.startMs + endMs == 0 || block == 0) return r;
  const uint64_t perMs = uint64_t{block} * rate;
  if (kind == kSFileAvi || kind == kSFileQuickTime) {
    // Counted in whole samples from the start (a 32-bit count of milliseconds).
    r.skip = uint64_t{static_cast<uint32_t>(r.startMs)} * rate / 1000 * block;
  } else {
    r.skip = vexa::media::ListMulDiv(r.startMs, perMs, 1000, ~0ull) / block * block;
  }
  if (r.skip >= total) return r;  // a start past the data plays the whole source
  r.moved = true;
  r.total = total - r.skip;
  if (endMs >= r.startMs) {
    const uint64_t limit =
        vexa::media::ListMulDiv(endMs - r.startMs, perMs, 1000, ~0ull) / block * block;
    if (limit < r.total) r.total = limit;
  }
  return r;
}

void ApplyRange(SFile* s, int32_t start, int32_t end, uint32_t period) {
  s->toMovieEnd = end == 0;
  s->framePeriod = period;
  const RangeStep r = RangeOf(s->kind, s->total, s->srcBlock, s->srcRate, period, start, end);
  if (!r.moved) return;
  if (s->kind == kSFileAvi || s->kind == kSFileQuickTime) {
    StartMediaSound(s, static_cast<uint32_t>(r.startMs));
  } else if (s->kind == kSFileWave) {
    s->dataStart += r.skip;
    QELFileSetPos(s->soundFile, s->dataStart);
  } else {
    s->skip += r.skip;
    s->firstSkip = static_cast<uint32_t>(s->skip);
  }
  s->total = r.total;
}

}  // namespace vexa::sfile

using namespace vexa::sfile;

static SFile* OpenRecord(SFile* s, const char* name, uint32_t rate, uint32_t bits,
                         uint32_t channels, int32_t start, int32_t end, int32_t track,
                         uint32_t rawFormat, uint32_t rawOffsetLow, uint32_t rawOffsetHigh) {
  char work[kSFileTextBytes];
  if (!WithDefaultExtension(work, name, ".wav", sizeof work)) {
    vexa::media::Report(s->callback, kTextOpenError, vexa::media::kReportError);
    return Fail(s);
  }
  CopyText(s->name, work, sizeof s->name);

  if (listDepth >= kMaxListDepth) {
    ++nestingCuts;
    return Fail(s);
  }
  uint32_t period = 0;
  bool opened = false, isList = false;
  // A numbered-sequence pattern in the name itself makes a list.
  char entry[kSFileTextBytes];
  int32_t es = 0, ee = 0;
  ListNext(s, entry, sizeof entry, &es, &ee);
  if (s->sequenceEnd != 0) {
    isList = true;
  } else {
    s->sequenceNext = s->sequenceEnd = 0;
    s->repeatCount = 0;
    if (NameIsList(work)) {
      s->listFile = QELFileOpen(4096, work, QELFileModeRead);
      if (!s->listFile) return Fail(s);
      isList = true;
    }
  }
  if (isList) {
    RewindList(s);
    struct Depth {  // kept right when a nested open runs out of memory
      Depth() { ++listDepth; }
      ~Depth() { --listDepth; }
    };
    bool ok;
    {
      Depth depth;
      ok = OpenList(s, &rate, &bits, &channels);
    }
    if (!ok) return Fail(s);
    opened = true;
  }

  const uint64_t rawOffset = static_cast<uint64_t>(rawOffsetHigh) << 32 | rawOffsetLow;
  bool refused = false, failed = false;
  char waveRefused[160] = "";
  if (!opened)
    opened = OpenWave(s, work, rawFormat, rawOffset, &refused, waveRefused, sizeof waveRefused);
  if (!opened && refused) {
    vexa::media::Report(s->callback, kTextOpenError, vexa::media::kReportError);
    return Fail(s);
  }
  if (!opened && !rawFormat) {
    char other[kSFileTextBytes];
    if (WithDefaultExtension(other, name, ".kvn", sizeof other)) {
      if (KavinMovie* k = KavinOpen(other, 0, 0)) {
        if (!TakeKavrinTrack(s, k, track, &period)) return Fail(s);
        CopyText(s->name, other, sizeof s->name);
        opened = true;
      }
    }
    if (!opened && WithDefaultExtension(other, name, ".vxa", sizeof other)) {
      VexaSetNextSoundTracks(0, nullptr);
      if (VexaMovie* v = VexaMovieOpen(other, 0x8004000 | kVexaOpenNoVideo)) {
        if (!TakeVexaTrack(s, v, track, &period)) return Fail(s);
        CopyText(s->name, other, sizeof s->name);
        opened = true;
      }
    }
    if (!opened && NameIsExecutable(name)) {
      opened = OpenExecutable(s, name, track, &period, &failed);
      if (failed) return Fail(s);
      if (opened) CopyText(s->name, name, sizeof s->name);
    }
    if (!opened) {
      opened = OpenMedia(s, name, track, &period);
      if (opened) CopyText(s->name, name, sizeof s->name);
    }
  }
  if (!opened) {
    // A WAV that no other reader took either: say what its sound is.
    if (waveRefused[0])
      vexa::media::ReportFormatted(s->callback, vexa::media::kReportError,
                                   "Error opening the audio input file: the WAV file holds %s "
                                   "sound, which is not read (only PCM of 8, 16, 24 or 32 bits "
                                   "in 1 or 2 channels is).",
                                   waveRefused);
    else
      vexa::media::Report(s->callback, kTextOpenError, vexa::media::kReportError);
    return Fail(s);
  }
  ApplyRange(s, start, end, period);
  if (s->kind == kSFileList) RewindList(s);
  if (s->kind == kSFileQuickTime)  // positioned also for a start of 0
    plat::Guarded([&] { ResetMediaSound(s); });
  Finish(s, rate, bits, channels);
  return s;
}

static SFile* SFileOpenUnguarded(const char* name, uint32_t rate, uint32_t bits, uint32_t channels,
                                 int32_t start, int32_t end, int32_t track, uint32_t rawFormat,
                                 uint32_t rawOffsetLow, uint32_t rawOffsetHigh,
                                 MediaCallback callback) {
  if (!name) return nullptr;
  auto* s = static_cast<SFile*>(utilmalloc(sizeof(SFile)));
  if (!s) return nullptr;
  std::memset(s, 0, sizeof *s);
  s->callback = callback;
  try {
    return OpenRecord(s, name, rate, bits, channels, start, end, track, rawFormat, rawOffsetLow,
                      rawOffsetHigh);
  } catch (...) {
    Fail(s);  // what the record holds goes with it; the guard gives the answer
    throw;
  }
}

VEXA_EXTERN_C SFile* VEXA_WINAPI SFileOpen(const char* name, uint32_t rate, uint32_t bits,
                                           uint32_t channels, int32_t start, int32_t end,
                                           int32_t track, uint32_t rawFormat, uint32_t rawOffsetLow,
                                           uint32_t rawOffsetHigh, MediaCallback callback) {
  return vexa::GuardExport(static_cast<SFile*>(nullptr), [&] {
    vexa::media::ListWorkScope work;
    return SFileOpenUnguarded(name, rate, bits, channels, start, end, track, rawFormat,
                              rawOffsetLow, rawOffsetHigh, callback);
  });
}
