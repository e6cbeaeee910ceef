// Planar 4:2:0 (YV12) rows: plain byte copies, one implementation for every
// machine. Chroma is copied on even source rows only.
#pragma once
#include "decoder/convert/rows.h"

uint32_t VexaRowYv12(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
// Every byte twice (through VexaDoubleBytes).
uint32_t VexaRowYv12Double(VexaRowContext* ctx, uint32_t count, uint32_t sourceX);
void VexaDoubleBytes(uint8_t* dest, const uint8_t* src, uint32_t count);
