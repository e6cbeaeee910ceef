// vexahost decode's outputs: the pictures (Y4M or I420) and a WAV file per
// sound track, written through output files, and removed again when writing
// one of them failed.
#pragma once
#include <string>
#include <vector>

#include "decoder/movie/movie.h"
#include "host.h"

namespace vexahost {

struct DecodeOutputs {
  std::string pictures;  // empty: no pictures
  bool y4m = false;      // else I420
  // Per track slot: its WAV file's name; empty: the track is not written.
  std::vector<std::string> wavs;
};

// Decodes m into the outputs, made by make; returns the exit code (0, or 1
// with one line on stderr). A movie that breaks part-way keeps the frames
// before the break. When creating or writing an output fails, every output
// this call created is removed: none is left claiming more than it holds.
int WriteDecode(VexaMovie* m, const std::string& input, const DecodeOutputs& outputs,
                OutputFileMaker make);

}  // namespace vexahost
