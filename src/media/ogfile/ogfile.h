// The output writer's own state and its steps: the writer record (the host's
// OGFile followed by fields only we read), the texts it reports, and the
// reports themselves.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/api.h"
#include "media/media_callback.h"
#include "media/ogfile/naming.h"
#include "platform/crash_guard.h"
#include "qelutil.h"

namespace vexa::ogfile {

// Texts of the media callback.
inline constexpr char kFlicCreateError[] = "Error creating the output flic.";
inline constexpr char kAviCreateError[] = "Error creating the output AVI file.";
inline constexpr char kUnsupported[] = "Unsupported output file type or color depth.";
inline constexpr char kOutOfMemory[] = "Out of memory.";
inline constexpr char kSoundCreateError[] = "Error creating the output sound track.";
inline constexpr char kWriteFrameProgress[] = "Error writing frame...";
inline constexpr char kNameTooLong[] = "The output file name is too long.";
inline constexpr char kWriteFailed[] = "Error writing the output file.";
inline constexpr char kBadSize[] = "The output frame size is not supported.";
inline constexpr char kAviSystemCrash[] =
    "Windows crashed while creating the output AVI file.\n\nThis means the Windows multimedia "
    "subsystem is broken somehow.\n\nThere isn't anything Vexa can do to work around this "
    "problem.";
inline constexpr char kAviCodecCrash[] =
    "Windows crashed while creating the output AVI file.\n\nThis usually means that the codec "
    "you chose is broken somehow.\n\nThere isn't anything Vexa can do to work around this "
    "problem.";
inline constexpr char kFrameCrash[] =
    "Windows crashed while compressing this frame of the AVI file.\n\nThis usually means that "
    "the codec you chose is broken somehow.\n\nVexa will skip this compressing this frame, but "
    "you might get a corrupted AVI file as a result.";
inline constexpr char kSoundCrash[] =
    "Windows crashed while submitting new audio to the AVI file.\n\nThis usually means that the "
    "Windows multimedia subsystem is broken somehow.\n\nVexa will skip this sound, but you might "
    "get a corrupted or out of synch AVI file as a result.";

// The kinds of report (the media callback's).
using media::kReportError;
using media::kReportOverwriteRefused;
using media::kReportProgress;
using media::kReportWarning;
using media::Report;

// The two crash warnings of writing are given once per process.
plat::OnceNotice& FrameCrashNotice();
plat::OnceNotice& SoundCrashNotice();

// The writer: the host's record first, so an OGFile* is a Writer*.
struct Writer {
  OGFile pub;
  // Stills: where the number field lies in the name pattern.
  StillPattern still;
  // Flic: the host's rows copied into rows of flicWidth bytes.
  uint8_t* flicRows;
  uint32_t flicWidth;
  bool writeErrorReported;
  // AVI: the video stream has been given its format.
  bool videoFormatSet;
  // AVI: sound put before the first frame, held until that frame has set the
  // video format (an AVI layer fixes a stream's format once any stream has
  // data, and the format must carry the first frame's palette).
  uint8_t* heldSound;
  uint32_t heldBytes;
  // AVI: the file the layer writes, a temporary of our own beside the output
  // put in its place at the close (the output itself when it is a device).
  char aviWritten[1024 + 16];
  // 8-bit input: the palette last given (a grey ramp before the first).
  uint8_t palette[768];
};
static_assert(offsetof(Writer, pub) == 0);

inline Writer* AsWriter(OGFile* f) {
  return reinterpret_cast<Writer*>(f);
}

// The name and extension of a path (after its last separator).
const char* NameOf(const char* path);

// A write failed: the error stays set; the first failure of a writer is
// reported (kind 2), the writing goes on.
void MarkWriteError(Writer& w);

// AVI sound: writes whole samples at the sound position (crash guard and
// error handling included); the bytes the stream took.
uint32_t WriteSound(Writer& w, const void* sound, uint32_t bytes);
// Gives the video stream its format from the DIB as it stands (once), then
// writes and frees the held sound.
void WriteHeldSound(Writer& w);

}  // namespace vexa::ogfile
