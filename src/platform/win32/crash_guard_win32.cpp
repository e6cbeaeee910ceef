// The crash guard on Windows. mingw has no __try/__except, so a vectored
// exception handler takes the processor faults of a thread inside a guard:
// it points the faulting context at a small recovery routine, which jumps
// back to the guard's start (outside the handler, on the thread's own stack).
// C++ exceptions are caught as on every build.
#include <windows.h>

#include <mutex>
#include <new>

#include "platform/crash_guard.h"
#include "platform/heap.h"

namespace plat {
namespace {

thread_local void** tActive = nullptr;  // jump buffer of the innermost guard

bool IsFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
      return true;
    default:
      return false;  // breakpoints, C++ exceptions, stack overflow, ...
  }
}

[[noreturn]] __attribute__((noinline)) void Recover() {
  __builtin_longjmp(tActive, 1);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* e) {
  if (!tActive || !IsFault(e->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT* c = e->ContextRecord;
  // Below the faulting frame, aligned as at a function's entry.
#if defined(_WIN64)
  c->Rsp = ((c->Rsp - 512) & ~DWORD64(15)) - 8;
  c->Rip = reinterpret_cast<DWORD64>(&Recover);
#else
  c->Esp = ((c->Esp - 512) & ~DWORD(15)) - 4;
  c->Eip = reinterpret_cast<DWORD>(&Recover);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

// An exception out of memory is noted for the thread, so the caller's
// export answers out of memory rather than giving the kept frame as new.
bool CallCatching(void (*call)(void*), void* context) {
  try {
    call(context);
    return true;
  } catch (const std::bad_alloc&) {
    plat::NoteOutOfMemory();
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool GuardedCall(void (*call)(void*), void* context) {
  static std::once_flag installed;
  std::call_once(installed, [] { AddVectoredExceptionHandler(1, OnException); });
  void* jump[5];
  void** volatile previous = tActive;
  if (__builtin_setjmp(jump)) {
    tActive = previous;
    return false;
  }
  tActive = jump;
  const bool ok = CallCatching(call, context);
  tActive = previous;
  return ok;
}

}  // namespace plat
