/* vexamake: the Vexa encoder library. Exports for host programs. */
#ifndef VEXAMAKE_H
#define VEXAMAKE_H

#include <stdint.h>

#include "vexa_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Milliseconds since the first call (the first call returns 0). */
uint32_t VEXA_WINAPI QELTimerRead(void);

/* Edits the enabled processor-feature word and returns it: bit 0 MMX,
   bit 1 3DNow!, bit 2 SSE, bit 3 SSE2, bit 31 detection has run. */
uint32_t VEXA_WINAPI VexaControlPlatformFeatures(uint32_t enable, uint32_t disable);

#ifdef __cplusplus
}
#endif

/* ---- The compressor: one Vexa file from BGRA pictures and sound tracks ---- */
#ifdef __cplusplus
extern "C" {
#endif

/* Kind 1: progress (record = the compressor, text = a stage text); a non-zero
   result asks the compressor to stop. Kind 2: an error message (result
   ignored); record is the compressor, a transient copy of it, or null. */
typedef int32_t(VEXA_WINAPI* VexaProgressCallback)(int32_t kind, void* record, const char* text);
/* Fills buffer with up to bytes bytes of 16-bit little-endian PCM (stereo
   interleaved, left first) and returns the count delivered. context is the
   compressor; userData comes from the track's descriptor. */
typedef int32_t(VEXA_WINAPI* VexaAudioReadCallback)(void* context, void* userData, void* buffer,
                                                    uint32_t bytes);

/* One sound track (seven 32-bit words in the 32-bit build). */
typedef struct VexaTrackDescriptor {
  uint32_t id;          /* written to the file; players select tracks by it */
  uint32_t rate;        /* Hz, 1..65535 */
  uint32_t bits;        /* 16, or 8 for anything else (how the player outputs it) */
  uint32_t channels;    /* 2 stereo, anything else mono */
  uint32_t compression; /* < 100: DCT kind, >= 100: real-DFT kind; modulo 100: level 0..99 */
  void* userData;
  VexaAudioReadCallback reader;
} VexaTrackDescriptor;

/* The handle; its first five words may be read at any time. */
typedef struct VexaCompressor VexaCompressor;
typedef struct VexaCompressorStatus {
  uint32_t failure;     /* 1 once a frame failed: the close discards the output */
  uint32_t totalFrames; /* as given to VexaMake */
  uint32_t framesWritten;
  uint32_t fileSize;      /* low 32 bits of the output's size */
  uint32_t progressFrame; /* frame being compressed; all ones during stage texts */
} VexaCompressorStatus;
#define VexaMakeStatus(handle) ((const volatile VexaCompressorStatus*)(const void*)(handle))

/* Video options: scale hint (0..15) + 100 x gray + 1000 x alpha. */
#define VEXA_MAKE_GRAY 100u
#define VEXA_MAKE_ALPHA 1000u

/* Starts a file (written as OUTPUT.tmp, renamed over OUTPUT at the close).
   pitch: signed bytes from one BGRA row to the next; keyInterval 0: no forced
   key frames; lookAhead is clamped to 2..64. Null on failure (reported). */
VexaCompressor* VEXA_WINAPI VexaMake(const char* output, int32_t pitch, uint32_t width,
                                     uint32_t height, uint32_t frames, uint32_t keyInterval,
                                     uint32_t options, uint32_t rateNumerator,
                                     uint32_t rateDenominator, uint32_t trackCount,
                                     const VexaTrackDescriptor* tracks, int32_t lookAhead,
                                     VexaProgressCallback progress);
/* Queues one picture (bytes blue, green, red, alpha) with its byte target and
   ceiling; a non-zero keyRequest makes it a key frame. */
void VEXA_WINAPI VexaMakePutVideo(VexaCompressor* handle, uint32_t targetBytes,
                                  uint32_t ceilingBytes, uint32_t keyRequest, const void* pixels);
/* Brings the file's header, tables and index up to date and flushes it to the
   disk: 1, or 0 when the checkpoint could not be had. Callable from another
   thread until VexaMakeClose begins. */
uint32_t VEXA_WINAPI VexaMakeFlush(VexaCompressor* handle);
/* Finishes (or, with abort, discards) the file and frees the handle; returns
   the output's size in bytes. */
uint64_t VEXA_WINAPI VexaMakeClose(VexaCompressor* handle, uint32_t abort);
/* Sets the worker count (1..32) and returns the one in force before. */
uint32_t VEXA_CDECL VexaMakeSetMaxCPUs(uint32_t count);

#ifdef __cplusplus
}
#endif

/* ---- The sound-track re-muxer: an existing Vexa file with its tracks changed ---- */
#ifdef __cplusplus
extern "C" {
#endif

/* The record given to the progress callback (kind 1, empty text, once per
   frame) and the context given to every reader. */
typedef struct VexaMixProgress {
  uint32_t frame;    /* 0-based frame being written */
  uint32_t position; /* low 32 bits of the output position where it starts */
} VexaMixProgress;

/* Rewrites INPUT (the movie at inputOffset inside it) as OUTPUT: a descriptor
   whose id matches an input track replaces it (reader set) or removes it
   (reader null); one that matches none adds a track (reader set) or is
   ignored. Every descriptor used gets its rate word set to 0. Non-zero rate
   numerator and denominator replace the movie's rate. delay: 0 none, d > 0
   d - 1 frames of silence before new sound, d < 0 -d milliseconds. Returns
   the output's size, or 0 when nothing was written (failed or cancelled). */
uint32_t VEXA_WINAPI VexaMix(const char* input, const char* output, uint32_t inputOffset,
                             uint32_t rateNumerator, uint32_t rateDenominator, int32_t delay,
                             uint32_t descriptorCount, VexaTrackDescriptor* descriptors,
                             VexaProgressCallback progress);

#ifdef __cplusplus
}
#endif

#endif
