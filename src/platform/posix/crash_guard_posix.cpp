// The crash guard on POSIX builds: C++ exceptions only (processor faults are
// the sanitizers' to report).
#include "platform/crash_guard.h"

namespace plat {

bool GuardedCall(void (*call)(void*), void* context) {
  try {
    call(context);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace plat
