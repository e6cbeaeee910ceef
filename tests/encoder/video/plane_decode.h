// Our decoder's plane reader for the frame-pipeline tests, behind a header
// that needs none of the decoder's types.
#pragma once
#include <cstdint>
#include <vector>

// Decodes one plane (width x height at pitch = width) against ref; *end gets
// the byte offset where the plane's data ended.
std::vector<uint8_t> DecodeTestPlane(const uint8_t* data, uint32_t size, const uint8_t* ref,
                                     uint32_t width, uint32_t height, uint32_t step, uint32_t* end);
