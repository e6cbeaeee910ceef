/*
 * Implements the seven operations of a caller-made file input over the shared global g_callerInput
 * state. Reads take bytes from the vector when one is set, and otherwise seek the stdio file to
 * the kept position. Frame reads and closes are counted in that state for the tests to check,
 * while the buffer, background and suspend operations do nothing. CallerInputOpen clears the
 * record and installs the table; FailingInputOpen sets its own error text and reports failure with
 * 0.
 */
#include "caller_input.h"

#include <algorithm>
#include <cstring>

#include "decoder/movie/movie.h"

CallerInput* g_callerInput = nullptr;

namespace {

uint32_t CallerRead(VexaFileInput* in, uint32_t offset, void* out, uint32_t n) {
  CallerInput* s = g_callerInput;
  // kVexaNoOffset continues from the last position; any other offset moves the position first.
  if (offset != kVexaNoOffset) s->position = offset;
  uint32_t got = 0;
  if (s->bytes) {
    const size_t size = s->bytes->size();
    // A read at or past the end gives 0, otherwise it is clamped: size 100, position 90, n 20
    // gives 10 bytes.
    got = s->position >= size ? 0 : static_cast<uint32_t>(std::min<size_t>(n, size - s->position));
    std::memcpy(out, s->bytes->data() + s->position, got);
  } else if (std::fseek(s->file, s->position, SEEK_SET) == 0) {
    got = static_cast<uint32_t>(std::fread(out, 1, n, s->file));
  }
  // The position advances only by the bytes actually read, so the next call continues from there.
  s->position += got;
  // The read-ahead job reads the error word from its thread.
  if (got < n) VexaFileInputStore(&in->error, 1);
  return got;
}
uint32_t CallerReadFrame(VexaFileInput* in, uint32_t, uint32_t offset, void* out, uint32_t n) {
  ++g_callerInput->frameReads;
  return CallerRead(in, offset, out, n);
}
uint32_t CallerBufferSize(VexaFileInput*, uint32_t) {
  return 8192;
}
void CallerSetBuffer(VexaFileInput*, void*, uint32_t, uint32_t, uint32_t) {}
uint32_t CallerBackground(VexaFileInput*) {
  return 0;
}
void CallerClose(VexaFileInput*) {
  ++g_callerInput->closes;
}
uint32_t CallerSuspend(VexaFileInput*, uint32_t) {
  return 0;
}

}  // namespace

int CallerInputOpen(VexaFileInput* in, const void*, uint32_t) {
  std::memset(in, 0, sizeof(*in));
  in->ops = VexaFileInputOps{CallerRead,       CallerReadFrame, CallerBufferSize, CallerSetBuffer,
                             CallerBackground, CallerClose,     CallerSuspend};
  return 1;
}

int FailingInputOpen(VexaFileInput*, const void*, uint32_t) {
  VexaSetErrorText("The caller's input has its own text.");
  return 0;
}
