// vexahost decode's outputs: the pictures (Y4M or I420) and a WAV file per
// sound track, written through output files beside them and put in their
// place at the end, or removed again when writing one of them failed.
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

// The name an output is written under while the decode runs: a plain file, or
// a name not taken yet, is written as OUTPUT.tmp and renamed over OUTPUT when
// the decode ends, so an existing file keeps its bytes until then; anything
// else (a device, a pipe, a link) is written under its own name.
std::string DecodeWrittenName(const std::string& output);

// Decodes m into the outputs, made by make under their written names; returns
// the exit code (0, or 1 with one line on stderr). A movie that breaks
// part-way keeps the frames before the break, put in place as a whole decode
// is. When creating or writing an output fails, every file this call created
// is removed and the existing outputs keep their bytes: none is left claiming
// more than it holds.
int WriteDecode(VexaMovie* m, const std::string& input, const DecodeOutputs& outputs,
                OutputFileMaker make);

}  // namespace vexahost
