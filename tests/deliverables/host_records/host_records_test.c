/* A host built from the installed headers alone, as a user's host is: it
   reads the graphics input's frames, palette and counters, the sound input's
   format and counters and the compressed-sound writer's counters through the
   fields the header declares, on files it wrote itself, and checks them
   against what those files hold (the values the library's own tests expect
   of the same files). Prints each difference; exits 1 when there is one. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "qelutil.h"

static int g_failures;

#define CHECK(what, got, want)                                                               \
  do {                                                                                       \
    const long long got_ = (long long)(got), want_ = (long long)(want);                      \
    if (got_ != want_) {                                                                     \
      printf("FAIL %s:%d: %s: %s is %lld, not %lld\n", __FILE__, __LINE__, what, #got, got_, \
             want_);                                                                         \
      ++g_failures;                                                                          \
    }                                                                                        \
  } while (0)

static char g_lastProgress[128];

static int32_t VEXA_WINAPI Report(const char* text, uint32_t kind) {
  if (kind == 2 || kind == 4) printf("library says (kind %u): %s\n", (unsigned)kind, text);
  if (kind == 0 && text) {
    strncpy(g_lastProgress, text, sizeof g_lastProgress - 1);
    g_lastProgress[sizeof g_lastProgress - 1] = 0;
  }
  return 0;
}

static void Put32(FILE* f, uint32_t v) {
  const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  fwrite(b, 1, 4, f);
}

/* A raw frame file of kFrames frames of kWidth x kHeight palette indices,
   the palette given once before the first frame. */
enum { kFrames = 3, kWidth = 6, kHeight = 3, kPeriod = 4000 /* 10 us units: 25 per second */ };
static uint8_t g_palette[768];

static uint8_t Index(uint32_t frame, uint32_t x, uint32_t y) {
  return (uint8_t)(frame * 16 + x + y * kWidth);
}

static long WriteRawFrames(const char* name) {
  FILE* f = fopen(name, "wb");
  uint32_t i, frame, x, y;
  long size;
  if (!f) return -1;
  for (i = 0; i < 256; ++i) {
    g_palette[3 * i] = (uint8_t)i;
    g_palette[3 * i + 1] = (uint8_t)(255 - i);
    g_palette[3 * i + 2] = (uint8_t)(i * 7);
  }
  fwrite("FRMZ", 1, 4, f);
  Put32(f, kFrames);
  Put32(f, kWidth);
  Put32(f, kHeight);
  Put32(f, kPeriod);
  Put32(f, 0);
  fwrite(g_palette, 1, sizeof g_palette, f);
  for (frame = 0; frame < kFrames; ++frame) {
    Put32(f, 1);
    for (y = 0; y < kHeight; ++y)
      for (x = 0; x < kWidth; ++x) fputc(Index(frame, x, y), f);
  }
  size = ftell(f);
  return fclose(f) == 0 ? size : -1;
}

/* 16-bit mono sound at 11025 Hz: a ramp over the whole range. */
enum { kSamples = 1000, kRate = 11025 };
static int16_t Sample(uint32_t i) {
  return (int16_t)((int32_t)(i * 65) - 32000);
}

static int WriteWave(const char* name) {
  FILE* f = fopen(name, "wb");
  uint32_t i;
  if (!f) return 0;
  fwrite("RIFF", 1, 4, f);
  Put32(f, 36 + 2 * kSamples);
  fwrite("WAVEfmt ", 1, 8, f);
  Put32(f, 16);
  Put32(f, 1 | 1u << 16); /* PCM, one channel */
  Put32(f, kRate);
  Put32(f, 2 * kRate);
  Put32(f, 2 | 16u << 16); /* block 2, 16 bits */
  fwrite("data", 1, 4, f);
  Put32(f, 2 * kSamples);
  for (i = 0; i < kSamples; ++i) {
    const uint16_t s = (uint16_t)Sample(i);
    fputc(s & 0xFF, f);
    fputc(s >> 8, f);
  }
  return fclose(f) == 0;
}

static uint8_t Get(GFile* g) {
  return GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
}

static GFile* OpenFrames(const char* name, uint32_t flags, int32_t windowX, int32_t outputWidth) {
  return GFileOpen(name, flags, 0, 0, 0, 0, 0, 0, windowX, 0, outputWidth, 0, 0, 0, 0, 0, 256, 0, 2,
                   2, NULL, NULL, Report);
}

/* Every pixel of output frame `frame` of a 32-bit output whose picture
   starts `left` pixels in: B, G, R of its palette entry and 0. */
static void CheckTrueColour(const GFile* g, uint32_t frame, uint32_t left) {
  uint32_t x, y;
  for (y = 0; y < kHeight; ++y)
    for (x = 0; x < kWidth; ++x) {
      const uint8_t* p = g->outputBuffer + y * g->outputPitch + 4 * (x + left);
      const uint8_t* e = g_palette + 3 * Index(frame, x, y);
      const uint32_t got = p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
      CHECK("a true-colour pixel", got, e[2] | e[1] << 8 | e[0] << 16);
    }
}

static void GraphicsInput(const char* name, long fileBytes) {
  uint32_t frame, x, y;
  GFile* g = OpenFrames(name, GFileTrueColour, 0, 0);
  if (!g) {
    printf("FAIL: GFileOpen(%s) gave null\n", name);
    ++g_failures;
    return;
  }
  /* After the open: the input's facts; no frame yet, the pitch in pixels. */
  CHECK("a raw frame file has no kind text", g->kindText[0], 0);
  CHECK("true colour", g->trueColour, 1);
  CHECK("open", g->outputWidth, kWidth);
  CHECK("open", g->outputHeight, kHeight);
  CHECK("open", g->sourceBits, 8);
  CHECK("open", g->frames, kFrames);
  CHECK("open", g->totalFrames, kFrames);
  CHECK("open", g->outputFrames, kFrames);
  CHECK("open", g->sourceRateN, 25);
  CHECK("open", g->sourceRateD, 1);
  CHECK("open", g->outRateN, 25);
  CHECK("open", g->framePeriod, -kPeriod);
  CHECK("open", g->fileSize, fileBytes);
  CHECK("open", g->hasSound, 0);
  CHECK("a raw frame file's kind", g->kind, GFileKindRaw);
  CHECK("open", g->framesRead, 0);
  CHECK("open", g->inputEnded, 0);
  CHECK("no output frame before the first GFileGet", g->outputBuffer != NULL, 0);
  CHECK("the pitch after the open, in pixels", g->outputPitch, 8);
  for (frame = 0; frame < kFrames; ++frame) {
    CHECK("GFileGet", Get(g), 1);
    CHECK("the pitch after GFileGet, in bytes", g->outputPitch, 4 * 8);
    CHECK("frames read", g->framesRead, frame + 1);
    CHECK("frames output", g->framesOutput, frame + 1);
    CHECK("input ended at the last frame", g->inputEnded, frame + 1 == kFrames);
    CHECK("frame bytes", g->frameBytes, kWidth * kHeight);
    if (g->outputBuffer) CheckTrueColour(g, frame, 0);
  }
  CHECK("the last progress line", strcmp(g_lastProgress, "Processing frame 3 of 3..."), 0);
  /* Past the end: the last frame again, counted as nothing new. */
  CHECK("GFileGet past the end", Get(g), 1);
  CHECK("past the end: frames output", g->framesOutput, kFrames);
  CHECK("past the end: frames read", g->framesRead, kFrames);
  CHECK("past the end", g->inputEnded, 1);
  CHECK("past the end: no frame beyond the last in the progress line",
        strcmp(g_lastProgress, "Processing frame 3 of 3..."), 0);
  if (g->outputBuffer) CheckTrueColour(g, kFrames - 1, 0);
  GFileReset(g);
  CHECK("reset", g->framesRead, 0);
  CHECK("reset", g->framesOutput, 0);
  CHECK("reset", g->inputEnded, 0);
  CHECK("GFileGet after the reset", Get(g), 1);
  CheckTrueColour(g, 0, 0);
  GFileClose(g);

  /* A window starting 2 columns left of the picture in a 10-pixel output:
     the arguments of GFileBestPalette, and the picture 2 pixels in. */
  g = OpenFrames(name, GFileTrueColour, -2, 10);
  if (g) {
    CHECK("window", g->leftOffset, -2);
    CHECK("window", g->topOffset, 0);
    CHECK("window", g->visibleWidth, kWidth);
    CHECK("window", g->visibleHeight, kHeight);
    CHECK("window", g->rightBlank, 2);
    CHECK("window", g->bottomBlank, 0);
    CHECK("window: the pitch after the open", g->outputPitch, 12);
    CHECK("window: GFileGet", Get(g), 1);
    CHECK("window: the pitch after GFileGet", g->outputPitch, 4 * 12);
    CheckTrueColour(g, 0, 2);
    GFileClose(g);
  }

  /* Halved both ways, with the box filter: the scaled and output sizes. */
  g = OpenFrames(name, GFileTrueColour | GFileHalveWidth | GFileHalveHeight | GFileBoxFilter, 0, 0);
  if (g) {
    CHECK("halved: scaled width", g->scaledWidth, kWidth / 2);
    CHECK("halved: scaled height", g->scaledHeight, kHeight / 2);
    CHECK("halved: output width", g->outputWidth, kWidth / 2);
    CHECK("halved: output height", g->outputHeight, kHeight / 2);
    CHECK("halved: source width", g->sourceWidth, kWidth);
    CHECK("halved: GFileGet", Get(g), 1);
    GFileClose(g);
  } else {
    printf("FAIL: GFileOpen(%s, halved) gave null\n", name);
    ++g_failures;
  }

  /* Palettised (palette mode 0): the input's own indices and palette. */
  g = OpenFrames(name, GFilePalettised(0), 0, 0);
  if (!g) {
    printf("FAIL: GFileOpen(%s, palettised) gave null\n", name);
    ++g_failures;
    return;
  }
  CHECK("palettised", g->trueColour, 0);
  CHECK("palettised: the pitch after the open", g->outputPitch, 8);
  for (frame = 0; frame < kFrames; ++frame) {
    CHECK("palettised: GFileGet", Get(g), 1);
    CHECK("palettised: the pitch after GFileGet", g->outputPitch, 8);
    CHECK("palettised: palette updated", g->paletteUpdated, 1);
    CHECK("palettised: the output palette", memcmp(g->outputPalette, g_palette, 768), 0);
    if (!g->outputBuffer) continue;
    for (y = 0; y < kHeight; ++y)
      for (x = 0; x < 8; ++x)
        CHECK("palettised: an index", g->outputBuffer[y * g->outputPitch + x],
              x < kWidth ? Index(frame, x, y) : 0);
  }
  CHECK("palettised", g->inputEnded, 1);
  GFileClose(g);
}

static void SoundInput(const char* name) {
  uint8_t bytes[2 * 2 * kSamples + 64];
  uint32_t got = 0, n, i;
  SFile* s = SFileOpen(name, 0, 0, 0, 0, 0, 0, 0, 0, 0, Report);
  if (!s) {
    printf("FAIL: SFileOpen(%s) gave null\n", name);
    ++g_failures;
    return;
  }
  CHECK("sound kind text", strcmp(s->kindText, "Wave"), 0);
  CHECK("sound", s->outRate, kRate);
  CHECK("sound", s->outBits, 16);
  CHECK("sound", s->outChannels, 1);
  CHECK("sound", s->outBlock, 2);
  CHECK("sound", s->srcRate, kRate);
  CHECK("sound", s->srcBits, 16);
  CHECK("sound", s->srcBlock, 2);
  CHECK("sound", s->total, 2 * kSamples);
  CHECK("sound", s->remaining, 2 * kSamples);
  CHECK("sound", s->end, 0);
  while ((n = SFileGet(s, bytes + got, 300)) != 0 && got < 2 * kSamples) got += n;
  CHECK("sound bytes", got, 2 * kSamples);
  for (i = 0; i < got / 2; ++i)
    CHECK("a sample", (int16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8), Sample(i));
  CHECK("sound at its end", s->end, 1);
  CHECK("sound at its end", s->remaining, 0);
  CHECK("sound at its end", s->outCounter, kSamples);
  CHECK("sound at its end", s->srcCounter, kSamples);
  /* A rewind gives the same samples again; the counters count on from the
     open, as the header says. */
  SFileReset(s);
  CHECK("sound after a reset", s->end, 0);
  CHECK("sound after a reset", s->remaining, 2 * kSamples);
  CHECK("sound after a reset", s->outCounter, kSamples);
  got = 0;
  while ((n = SFileGet(s, bytes + got, 300)) != 0 && got < 2 * kSamples) got += n;
  CHECK("sound bytes after a reset", got, 2 * kSamples);
  for (i = 0; i < got / 2; ++i)
    CHECK("a sample after a reset", (int16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8), Sample(i));
  CHECK("sound after a second pass", s->outCounter, 2 * kSamples);
  CHECK("sound after a second pass", s->srcCounter, 2 * kSamples);
  SFileClose(s);

  /* 8-bit stereo from it: each sample's high byte moved to unsigned, twice. */
  s = SFileOpen(name, 0, 8, 2, 0, 0, 0, 0, 0, 0, Report);
  if (!s) return;
  CHECK("8-bit stereo", s->outBits, 8);
  CHECK("8-bit stereo", s->outChannels, 2);
  CHECK("8-bit stereo", s->outBlock, 2);
  CHECK("8-bit stereo", s->srcBits, 16);
  CHECK("8-bit stereo", s->srcChannels, 1);
  got = 0;
  while ((n = SFileGet(s, bytes + got, 300)) != 0 && got < 2 * kSamples) got += n;
  CHECK("8-bit stereo bytes", got, 2 * kSamples);
  for (i = 0; i < got; ++i)
    CHECK("an 8-bit sample", bytes[i], (uint8_t)(Sample(i / 2) / 256 - 128));
  CHECK("8-bit stereo", s->outCounter, kSamples);
  SFileClose(s);
}

static void CompressedSound(void) {
  /* Raw chunks from 8-bit mono raw sound at 8000 Hz (raw format 8000 x 8):
     each chunk its size word and the bytes, padded to whole words. */
  static const uint8_t sound[7] = {1, 2, 3, 4, 5, 6, 7};
  static const uint8_t want[20] = {12, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 8, 0, 0, 0, 6, 7, 0, 0};
  uint8_t back[32];
  QELFile* out;
  CSFile* c;
  FILE* f = fopen("host_records.raw", "wb");
  size_t n;
  if (!f || fwrite(sound, 1, sizeof sound, f) != sizeof sound || fclose(f) != 0) {
    printf("FAIL: host_records.raw could not be written\n");
    ++g_failures;
    return;
  }
  c = CSFileOpen("host_records.raw", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8000 * 8, 0, Report);
  out = QELFileCreate(0, "host_records.chunks");
  if (!c || !out) {
    printf("FAIL: CSFileOpen or QELFileCreate gave null\n");
    ++g_failures;
    return;
  }
  CHECK("chunks after the open", c->totalChunkBytes, 0);
  CSFileSetOutput(c, out);
  CSFilePut(c, 5);
  CHECK("chunk 1", c->chunkSoundBytes, 5);
  CHECK("chunk 1", c->chunkBytes, 12);
  CSFilePut(c, 5);
  CHECK("chunk 2", c->chunkSoundBytes, 2);
  CHECK("chunk 2", c->chunkBytes, 8);
  CSFilePut(c, 5);
  CHECK("no chunk after the input", c->chunkBytes, 0);
  CHECK("no chunk after the input", c->chunkSoundBytes, 0);
  CHECK("totals", c->totalSoundBytes, 7);
  CHECK("totals", c->totalChunkBytes, 20);
  CSFileClose(c);
  QELFileClose(out);
  f = fopen("host_records.chunks", "rb");
  n = f ? fread(back, 1, sizeof back, f) : 0;
  if (f) fclose(f);
  CHECK("the chunks' bytes", n, sizeof want);
  CHECK("the chunks' bytes", memcmp(back, want, sizeof want), 0);
}

int main(void) {
  const char* frames = "host_records_frames.raw";
  const char* wave = "host_records.wav";
  const long frameBytes = WriteRawFrames(frames);
  if (frameBytes < 0 || !WriteWave(wave)) {
    printf("FAIL: the test files could not be written\n");
    return 1;
  }
  GraphicsInput(frames, frameBytes);
  SoundInput(wave);
  CompressedSound();
  remove(frames);
  remove(wave);
  remove("host_records.raw");
  remove("host_records.chunks");
  if (g_failures) return 1;
  printf("the records read as declared: GFile %u, SFile %u, CSFile %u bytes\n",
         (unsigned)sizeof(GFile), (unsigned)sizeof(SFile), (unsigned)sizeof(CSFile));
  return 0;
}
