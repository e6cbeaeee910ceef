// The crash guard on POSIX builds: C++ exceptions only (processor faults are
// the sanitizers' to report).
#include <new>

#include "platform/crash_guard.h"
#include "platform/heap.h"

namespace plat {

// An exception out of memory is noted for the thread, so the caller's
// export answers out of memory rather than giving the kept frame as new.
bool GuardedCall(void (*call)(void*), void* context) {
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

}  // namespace plat
