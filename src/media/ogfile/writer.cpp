// What every output kind shares: the write-error report and the crash notices.
#include <cstddef>

#include "media/ogfile/ogfile.h"

namespace vexa::ogfile {

// A function-local static, so there is one notice per process, built at the first call.
plat::OnceNotice& FrameCrashNotice() {
  static plat::OnceNotice notice;
  return notice;
}

plat::OnceNotice& SoundCrashNotice() {
  static plat::OnceNotice notice;
  return notice;
}

// The error flag is set on every failure, but only a writer's first failure reaches the callback,
// so a run of failed frames gives a single report.
void MarkWriteError(Writer& w) {
  w.pub.writeError = 1;
  if (w.writeErrorReported) return;
  w.writeErrorReported = true;
  Report(w.pub.callback, kWriteFailed, kReportError);
}

}  // namespace vexa::ogfile

namespace vexa::ogfile {

// Returns a pointer into path just past the last separator. On Windows a backslash or drive colon
// also counts as a separator. With no separator it returns path itself, and after a trailing
// separator it returns the empty tail.
const char* NameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
#ifdef _WIN32
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
#else
    if (*p == '/') name = p + 1;
#endif
  }
  return name;
}

}  // namespace vexa::ogfile

// The host reads the record in place: its 32-bit layout.
#if defined(_WIN32) && defined(__i386__)
static_assert(offsetof(OGFile, firstFile) == 1024 && offsetof(OGFile, shownName) == 2048);
// These checks build only for 32-bit x86 Windows. Any change to the order or types of OGFile's
// fields there stops the build.
static_assert(offsetof(OGFile, input32) == 3072 && offsetof(OGFile, frames) == 3084);
static_assert(offsetof(OGFile, inputPitch) == 3096 && offsetof(OGFile, outputKind) == 3104);
static_assert(offsetof(OGFile, bytesWritten) == 3112 && offsetof(OGFile, writeError) == 3120);
static_assert(offsetof(OGFile, callback) == 3128 && offsetof(OGFile, image) == 3136);
static_assert(offsetof(OGFile, aviFile) == 3148 && offsetof(OGFile, dibPitch) == 3160);
static_assert(offsetof(OGFile, dib) == 3172 && offsetof(OGFile, soundStream) == 3176);
static_assert(offsetof(OGFile, soundExpected) == 3180 && offsetof(OGFile, soundPosition) == 3200);
static_assert(offsetof(OGFile, soundFormat) == 3204 && offsetof(OGFile, jpegQuality) == 3224);
static_assert(offsetof(OGFile, imageDescriptor) == 3228 && sizeof(QELImage) == 44);
static_assert(sizeof(OGFile) == 3272);
#endif
