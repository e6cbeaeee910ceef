// vexahost: the command-line host of the encoder library. Encoding uses only
// vexamake.h and the library's exports; decoding goes through the decoder
// library.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vexamake.h"

namespace vexahost {

// A source of BGRA pictures (blue, green, red, alpha; rows top to bottom).
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // Reads the next picture into bgra (width x height x 4 bytes); false at the
  // end or when the read failed (error then says why).
  virtual bool Next(std::vector<uint8_t>& bgra) = 0;
  uint32_t width = 0, height = 0;
  uint32_t rateNumerator = 0, rateDenominator = 0;  // 0 when the source does not say
  uint32_t frames = 0;                              // 0 when unknown
  std::vector<std::string> files;                   // the files it reads
  bool cutShort = false;  // set at the open: the input ends inside the picture after
                          // its frames, which then ends the run as a failed read
  std::string error;      // why the last Next failed (or where the input is cut)
};

// Opens INPUT: a .y4m file (4:2:0), a folder of .bmp files (name order), or a
// raw BGRA file (width and height needed). Null with *error set on failure.
std::unique_ptr<PictureSource> OpenPictureSource(const std::string& input, uint32_t width,
                                                 uint32_t height, std::string* error);

// BT.601 limited range, as the clips are made: one I420 picture to BGRA.
void I420ToBgra(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t width,
                uint32_t height, uint8_t* bgra);

// A WAV file's PCM, delivered as 16-bit samples.
struct WavSound {
  std::FILE* file = nullptr;
  uint32_t rate = 0, channels = 0, bits = 0;
  uint64_t dataLeft = 0;  // bytes of the data chunk not yet read (no more than the file holds)
  ~WavSound();
  // Fills up to bytes bytes of 16-bit PCM; returns the count.
  uint32_t Read(uint8_t* out, uint32_t bytes);
};
bool OpenWav(const std::string& name, WavSound* wav, std::string* error);

// A file being written: bytes appended, a few written again in place. The
// decode writes its outputs through it (a test puts a failing one in place).
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Appends bytes; returns how many were written (fewer when writing failed).
  virtual size_t Append(const void* data, size_t bytes) = 0;
  // Writes bytes at offset, inside what was appended; false when it failed.
  virtual bool WriteAt(uint64_t offset, const void* data, size_t bytes) = 0;
  // False when the close failed (the last bytes may not have been written).
  virtual bool Close() = 0;
};
// Creates (or empties) the named file for writing; null when it cannot.
std::unique_ptr<OutputFile> CreateOutputFile(const std::string& name);
// Creates a file of our own beside output (OUTPUT.<random>.tmp, shorter
// where that name would be too long), never one that exists already, with the mode (and, where the
// user may give it, the owner) of output, or of a new file when output does not exist; its Close
// has the system write it to the disk. *temporary receives its name. Null
// when it cannot be made.
std::unique_ptr<OutputFile> CreateTemporaryBeside(const std::string& output,
                                                  std::string* temporary);
// True for an output written under its own name: a device, a pipe or a link
// (through which the bytes go). Anything else, a plain file or a name not
// taken yet, is written as a temporary and renamed over it at the end.
bool WrittenInPlace(const std::string& output);
// Makes the file an output is written through ("-": the standard output,
// written in place): null when the output exists
// and its user may not write it, or when the file cannot be made; *written
// receives the name written (the temporary's, or the output's own).
std::unique_ptr<OutputFile> MakeOutputFile(const std::string& output, std::string* written);
using OutputFileMaker = std::unique_ptr<OutputFile> (*)(const std::string& output,
                                                        std::string* written);

// Writes a 16-bit PCM WAV file: header first, data appended, sizes at the
// end. The sizes count only the bytes that were written.
class WavWriter {
 public:
  bool Open(std::unique_ptr<OutputFile> file, uint32_t rate, uint32_t channels);
  // False once a write has failed.
  bool Write(const void* data, uint32_t bytes);
  bool Close();

 private:
  std::unique_ptr<OutputFile> file_;
  uint64_t bytes_ = 0;
  bool failed_ = false;
};

// The output the encoder library writes as OUTPUT.tmp and renames over
// OUTPUT: 0 when it may be written, else 1 after the line that says why (an
// output its user may not write; on Windows a link planted as OUTPUT.tmp).
int CheckLibraryOutput(const std::string& output);
// OUTPUT.tmp while the library writes it: removed when the process is
// interrupted from Made (the library has made it) until this ends.
class LibraryTemporary {
 public:
  explicit LibraryTemporary(const std::string& output);
  ~LibraryTemporary();
  LibraryTemporary(const LibraryTemporary&) = delete;
  LibraryTemporary& operator=(const LibraryTemporary&) = delete;
  void Made();

 private:
  std::string output_, name_;
  bool held_ = false;
};
// Takes the library's progress text that names the temporary it writes in
// place of a taken OUTPUT.tmp (printed, and used from then on); false for
// any other text.
bool NoteLibraryText(const char* text);
// The host's line after the library failed to write output: the file, and
// what became of it (made: the library had made its temporary).
void SayNotWritten(const std::string& output, bool made);

int Encode(int argc, char** argv);
int Decode(int argc, char** argv);
int MixTracks(int argc, char** argv);
void PrintUsage(std::FILE* out);

// Unsigned decimal, whole text; false when it is not one.
bool ParseNumber(const char* text, uint64_t* value);
// N/D or N, both positive 32-bit numbers.
bool ParseFraction(const char* text, uint32_t* n, uint32_t* d);
// Prints "vexahost: text" and returns the refusal's exit code, 2.
int Refuse(const std::string& text);
// Prints "vexahost: text" and returns a failure's exit code, 1: for an input
// that is missing or cannot be read (the command line itself was right).
int Fail(const std::string& text);
// The same as Refuse, followed by the usage: for a command line whose words do not
// make a command.
int RefuseWithUsage(const std::string& text);
// Why a command's file names are not the ones it takes (what takes names
// them, as "encode takes INPUT and OUTPUT.vxa"), or empty when they are.
std::string CountNames(const std::vector<std::string>& names, const std::string& takes,
                       size_t wanted);
// Prints "vexahost: warning: text".
void Warn(const std::string& text);
// Seconds as text with two decimals.
std::string Seconds(double seconds);
// The warning for a WAV file shorter than the sound it is to fill (with the
// seconds of silence added after it), or empty.
std::string ShortSoundWarning(const std::string& name, const WavSound& wav, double seconds);
// The same file, by identity when both exist, else by resolved name.
bool SameFile(const std::string& a, const std::string& b);
// Why the outputs cannot be written (a missing folder, a folder in place of a
// file, an input among them, two of them the same file), or empty. labels,
// when given, says for each output what the user named it by (the option and
// the user's own name), and the clash names both outputs so.
std::string CheckOutputs(const std::vector<std::string>& outputs,
                         const std::vector<std::string>& inputs,
                         const std::vector<std::string>& labels = {});
// How a clash names the encoder library's temporary of output (OUTPUT.tmp):
// by the user's own output name too.
std::string TemporaryLabel(const std::string& output);
// The encoder library's reader over a WavSound (userData).
int32_t VEXA_WINAPI ReadSound(void* context, void* userData, void* buffer, uint32_t bytes);

}  // namespace vexahost
