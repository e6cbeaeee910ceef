// On Windows the host loads vexamake.dll at run time (from its own folder
// first) and calls the exports by name, so it needs no import library.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "vexamake.h"

namespace {

// Looks up a vexamake.dll export by name. If the library or the export is missing, it prints which
// one to stderr and exits the process with code 3, so callers never get null.
FARPROC Export(const char* name) {
  // As a function-local static, the library is loaded once, on the first lookup, and kept for the
  // life of the process; a failed load is not retried.
  static HMODULE library = LoadLibraryA("vexamake.dll");
  FARPROC f = library ? GetProcAddress(library, name) : nullptr;
  if (!f) {
    std::fprintf(stderr, "vexahost: vexamake.dll %s\n",
                 library ? "lacks an export" : "cannot be loaded");
    std::exit(3);
  }
  return f;
}

// The unused first argument only carries the declared function type F, so each wrapper binds the
// export to the exact signature it declares.
template <class F>
F Bind(F, const char* name) {
  // The FARPROC reaches F through the generic void (*)() function-pointer type.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(Export(name)));
}

}  // namespace

extern "C" {

VexaCompressor* VEXA_WINAPI VexaMake(const char* output, int32_t pitch, uint32_t width,
                                     uint32_t height, uint32_t frames, uint32_t keyInterval,
                                     uint32_t options, uint32_t num, uint32_t den,
                                     uint32_t trackCount, const VexaTrackDescriptor* tracks,
                                     int32_t lookAhead, VexaProgressCallback progress) {
  // Bound once on the first call and reused afterwards; every wrapper below works the same way.
  static auto f = Bind(&VexaMake, "VexaMake");
  return f(output, pitch, width, height, frames, keyInterval, options, num, den, trackCount, tracks,
           lookAhead, progress);
}

void VEXA_WINAPI VexaMakePutVideo(VexaCompressor* h, uint32_t target, uint32_t ceiling,
                                  uint32_t key, const void* pixels) {
  static auto f = Bind(&VexaMakePutVideo, "VexaMakePutVideo");
  f(h, target, ceiling, key, pixels);
}

uint32_t VEXA_WINAPI VexaMakeFlush(VexaCompressor* h) {
  static auto f = Bind(&VexaMakeFlush, "VexaMakeFlush");
  return f(h);
}

uint64_t VEXA_WINAPI VexaMakeClose(VexaCompressor* h, uint32_t abort) {
  static auto f = Bind(&VexaMakeClose, "VexaMakeClose");
  return f(h, abort);
}

// Declared VEXA_CDECL, unlike the VEXA_WINAPI wrappers, and the bound pointer's type keeps that
// calling convention.
uint32_t VEXA_CDECL VexaMakeSetMaxCPUs(uint32_t count) {
  static auto f = Bind(&VexaMakeSetMaxCPUs, "VexaMakeSetMaxCPUs");
  return f(count);
}

uint32_t VEXA_WINAPI VexaMix(const char* input, const char* output, uint32_t offset, uint32_t num,
                             uint32_t den, int32_t delay, uint32_t count,
                             VexaTrackDescriptor* descriptors, VexaProgressCallback progress) {
  static auto f = Bind(&VexaMix, "VexaMix");
  return f(input, output, offset, num, den, delay, count, descriptors, progress);
}

}  // extern "C"
