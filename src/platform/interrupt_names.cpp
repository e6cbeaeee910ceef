/*
 * Keeps names to remove on interrupt in fixed atomic slots: registering and withdrawing take a
 * mutex, while the handler's walk takes no lock, only one exchange per slot.
 */
#include "platform/interrupt_names.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/file_output.h"

namespace plat {

namespace {

std::atomic<char*> g_slots[kInterruptSlots];
std::mutex g_register;
bool g_installed = false;

}  // namespace

bool RemoveOnInterrupt(const char* name) {
  if (!name) return false;
  std::lock_guard<std::mutex> lock(g_register);
  // Installed under the lock, once, before any name is stored.
  if (!g_installed) {
    InstallInterruptHandlers();
    g_installed = true;
  }
  for (std::atomic<char*>& slot : g_slots) {
    if (slot.load()) continue;
    const size_t n = std::strlen(name) + 1;
    // Freed only by KeepOnInterrupt; RemoveInterruptNames leaves it allocated.
    char* copy = static_cast<char*>(std::malloc(n));
    if (!copy) return false;
    std::memcpy(copy, name, n);
    slot.store(copy);
    return true;
  }
  return false;
}

void KeepOnInterrupt(const char* name) {
  if (!name) return;
  std::lock_guard<std::mutex> lock(g_register);
  for (std::atomic<char*>& slot : g_slots) {
    char* held = slot.load();
    // Fails when a handler emptied the slot meanwhile, so a name is never freed twice.
    if (held && std::strcmp(held, name) == 0 && slot.compare_exchange_strong(held, nullptr)) {
      std::free(held);
      return;
    }
  }
}

void RemoveInterruptNames(void (*remove)(const char* name)) {
  for (std::atomic<char*>& slot : g_slots)
    if (char* name = slot.exchange(nullptr)) remove(name);
}

}  // namespace plat
