// The sound-track re-muxer (exported from vexamake; declared in vexamake.h).
#pragma once
#include "common/api.h"
#include "vexamake.h"

extern const char kVexaMixTextOpen[];
extern const char kVexaMixTextTempFile[];
extern const char kVexaMixTextTooManyTracks[];
extern const char kVexaMixTextBadPacket[];
extern const char kVexaMixTextDamagedFrame[];  // printf form: the 1-based frame

// The reader interposed for replaced and added tracks: the leading silence
// first, then the host's reader. track is the track's VexaMakeTrack.
VEXA_EXTERN_C int32_t VEXA_WINAPI VexaMixReadAudio(void* context, void* track, void* buffer,
                                                   uint32_t bytes);
