// The per-thread note of an allocation that failed for want of memory.
#include "platform/heap.h"

namespace plat {
namespace {

thread_local bool t_outOfMemory = false;

}  // namespace

void NoteOutOfMemory() {
  t_outOfMemory = true;
}
bool OutOfMemoryNoted() {
  return t_outOfMemory;
}
void ClearOutOfMemoryNote() {
  t_outOfMemory = false;
}

}  // namespace plat
