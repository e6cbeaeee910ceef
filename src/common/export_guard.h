// The guard around every exported call that reaches a container or new: no
// C++ exception crosses into the host. An exception (in practice
// std::bad_alloc, or std::system_error from a thread that cannot start)
// gives the call's out-of-memory answer: a value, or what a function that
// reports the failure returns. The shortage is noted for the thread, so an
// exported call made inside another (a list's entry) tells its caller why it
// failed.
#pragma once
#include <type_traits>

#include "platform/heap.h"

namespace vexa {

template <typename Answer, typename Body>
auto GuardExport(Answer outOfMemory, Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    plat::NoteOutOfMemory();
    if constexpr (std::is_invocable_v<Answer>)
      return outOfMemory();
    else
      return outOfMemory;
  }
}

// For a call with no result: the exception is dropped.
template <typename Body>
void GuardExport(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    plat::NoteOutOfMemory();
  }
}

}  // namespace vexa
