/*
 * Runs CPUID only where CpuIdAvailable says the processor has it; otherwise, and off x86, CpuId
 * leaves all four registers zero.
 */
#include "platform/cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace plat {

bool CpuIdAvailable() {
#if defined(__x86_64__)
  return true;  // every x86_64 processor has CPUID
#elif defined(__i386__)
  uint32_t before, after;
  // Flips bit 21 in a copy of the flags, loads it and reads back; the first pushfl is popped last,
  // restoring the original flags.
  __asm__ volatile(
      "pushfl\n\t"
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl $0x200000, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "popfl\n\t"
      : "=&r"(before), "=&r"(after)
      :
      : "cc");
  return ((before ^ after) & 0x200000) != 0;
#else
  return false;
#endif
}

void CpuId(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__i386__) || defined(__x86_64__)
  if (!CpuIdAvailable()) return;
  unsigned a, b, c, d;
  __cpuid(leaf, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
#else
  (void)leaf;
#endif
}

}  // namespace plat
