// The stand-in's plane coding: Raw blocks, Skip where the reference matches.
#pragma once
#include <cstdint>

uint32_t StandinEncodePlane(uint8_t* output, uint32_t outputBytes, uint8_t* recon,
                            const uint8_t* reference, const uint8_t* source, uint32_t w, uint32_t h,
                            uint32_t key);
