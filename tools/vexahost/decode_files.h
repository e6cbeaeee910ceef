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

// Decodes m into the outputs, each made by make (a plain file as a temporary
// beside it, renamed over it at the end; a device or a link written in
// place); returns the exit code (0, or 1 with one line on stderr). A movie
// that breaks part-way keeps the frames before the break, put in place as a
// whole decode is. When creating or writing an output fails, every temporary
// this call made is removed and the existing outputs keep their bytes: none
// is left claiming more than it holds. The temporaries are also removed when
// the process is interrupted.
int WriteDecode(VexaMovie* m, const std::string& input, const DecodeOutputs& outputs,
                OutputFileMaker make);

}  // namespace vexahost
