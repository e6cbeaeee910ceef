// A caller's file input, made the way a caller makes one: its constructor
// clears the record and fills the seven operations, nothing more. It reads a
// byte vector or a stdio file; its own state is kept beside the record.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "decoder/container/file_input.h"

struct CallerInput {
  const std::vector<uint8_t>* bytes;  // null: read the file
  std::FILE* file;
  uint32_t position;
  int closes;
  int frameReads;
};
// The state the next CallerInputOpen reads from (one input at a time).
extern CallerInput* g_callerInput;

int CallerInputOpen(VexaFileInput* in, const void* source, uint32_t flags);
// A constructor that fails after setting its own error text.
int FailingInputOpen(VexaFileInput* in, const void* source, uint32_t flags);
