// Processor identification.
#pragma once
#include <cstdint>

namespace plat {

// True when the identification flag (bit 21) of the flags register can be
// toggled, that is, when the processor has the CPUID instruction.
bool CpuIdAvailable();
// Runs CPUID for leaf; regs receive EAX, EBX, ECX, EDX. Zeros when unavailable.
void CpuId(uint32_t leaf, uint32_t regs[4]);

}  // namespace plat
