// The plane encoder as the frame pipeline calls it: the rate report comes
// back as the model's bundle spend.
#pragma once
#include <cstdint>

#include "encoder/video/rate/block_record.h"
#include "encoder/video/rate/bundle_spend.h"

uint32_t VexaWritePlane(uint8_t* output, uint32_t outputBytes, uint8_t* work, uint32_t workBytes,
                        uint8_t* recon, const VexaBlockRecord* records, const uint8_t* source,
                        const uint8_t* reference, uint32_t width, uint32_t height,
                        VexaBundleSpend* spend);
uint32_t VexaWritePlaneOutputBound(uint32_t width, uint32_t height);
uint32_t VexaWritePlaneWorkBytes(uint32_t width, uint32_t height);
