// The Vexa file writer's pieces that need no compressor, shared by the
// compressor and the sound-track re-muxer: the track record and its sound
// packets, the fixed area's parts, the temporary name and the output put in
// its place, the file layer, the worker setting and the library's texts.
#pragma once
#include <cstdint>

#include "decoder/container/vexa_file_format.h"
#include "vexamake.h"

struct QELFile;
struct VexaAudioEncoder;

constexpr uint32_t kVexaMakeNameBytes = 256;  // 255 characters and the terminator

// One sound track's writer state (the descriptor's fields, the encoder and the
// running totals). Byte totals are 64-bit: long movies pass 4 G sound bytes.
struct VexaMakeTrack {
  uint32_t id;
  uint32_t rate;
  uint32_t bits;        // 16, or 8 for anything else
  uint32_t channels;    // 2, or 1 for anything else
  uint64_t inputTotal;  // reader bytes so far (halved for 8-bit tracks); starts at 45
  uint64_t codedTotal;  // coded sound bytes so far; starts at 10
  uint32_t flags;       // VexaTrackFlags
  uint32_t largestDecoded;
  uint32_t lead;            // 0.75 s of sound in bytes
  uint32_t bytesPerSecond;  // rate x channels x 2
  uint64_t remaining;       // bytes still to deliver
  uint64_t delivered;       // decoded bytes put into packets
  uint32_t frames;          // the movie's frames: the last one's packet takes what is left
  uint32_t level;           // compression modulo 100
  VexaAudioEncoder* encoder;
  uint32_t silence;  // leading silence still to give (the re-muxer's; 0 here)
  void* userData;
  void* outerUserData;  // the re-muxer's interposed caller data (null here)
  VexaAudioReadCallback reader;
  VexaAudioReadCallback outerReader;
};

// ---- library settings (settings.cpp)
// The worker count of the trial pools (1..32, as VexaMakeSetMaxCPUs last set
// it); the processor count is asked for on the first call. Every pass of an
// encode reads it here when it starts.
uint32_t VexaMakeWorkers();

// ---- the file layer (file_layer.cpp): what the compressor does with files,
// replaceable by tests.
struct VexaMakeFileLayer {
  // The temporary, shared for reading while written, with the mode of the
  // output it is to replace.
  QELFile* (*create)(const char* name, const char* output);
  uint32_t (*erase)(const char* name);  // 0 done, 1 no such file, 2 other error
  // Puts the whole temporary in place of the output in one step
  // (plat::FileReplace); 0 done, 2 not done (both names as they were).
  uint32_t (*replace)(const char* output, const char* temporary);
  uint64_t sizeLimit;  // a frame whose end would pass this is not written
};
const VexaMakeFileLayer& VexaMakeFiles();
// Null restores the system's layer.
void VexaMakeSetFileLayer(const VexaMakeFileLayer* layer);

// ---- the container (container_writer.cpp); the pieces take what they write,
// so the sound-track re-muxer can use them for its own output.
// The 44-byte header.
void VexaMakePutHeader(QELFile* out, const VexaFileHeader& header);
// The three track tables: largest decoded, flags, ids, each in track order.
void VexaMakePutTrackTables(QELFile* out, const VexaMakeTrack* tracks, uint32_t count);
void VexaMakePutWords(QELFile* out, const uint32_t* words, uint32_t count);
// Replaces the word at offset pos of the file (in the write buffer when it is
// still there) and leaves the position where it was.
void VexaMakePatchWord(QELFile* out, uint64_t pos, uint32_t value);
// The temporary name: name + ".tmp"; false when it does not fit.
bool VexaMakeTempName(const char* name, char* temp);
// Makes the temporary only where nothing has its name (an output that is a
// device or pipe is written into, tempName then the output's name; see
// VexaMakeWritesInPlace), beside the file a link named as the output leads
// to (said through progress, kVexaMakeTextTemporaryBeside): name + ".tmp" when it
// is free, else the first free name + ".N.tmp" (N from 1), said through
// progress (kind 1, kVexaMakeTextTemporaryTaken). Nothing that has one of
// these names is removed. tempName receives the name; null when none could
// be made.
constexpr uint32_t kVexaMakeTemporaryNames = 100;
QELFile* VexaMakeCreateTemporary(const char* outputName, char* tempName,
                                 QELFile* (*create)(const char* name, const char* output),
                                 VexaProgressCallback progress, void* record);
// The temporary is registered to be removed on an interrupt from the moment
// it is made; this takes it out again once it is renamed or removed.
void VexaMakeForgetTemporary(const char* outputName, const char* tempName);
// True when the output is written into (a device or pipe): nothing is then
// renamed or removed.
bool VexaMakeWritesInPlace(const char* outputName, const char* tempName);
// True while tempName is a temporary still the file out writes (nobody
// renamed it away or put another file there): only then is it renamed over
// the output or removed.
bool VexaMakeTemporaryIsOurs(QELFile* out, const char* outputName, const char* tempName);
// Puts the finished temporary file in place of the output name in one step;
// false (the reason reported through progress, kind 2) when it keeps its
// temporary name: the output could not be overwritten (it exists still, its
// bytes kept), or the temporary not renamed.
bool VexaMakeReplaceOutput(const char* outputName, const char* tempName,
                           VexaProgressCallback progress, void* record);

// ---- sound (audio_writer.cpp)
// Fills the track; false when its encoder could not be made.
bool VexaMakeOpenTrack(const VexaTrackDescriptor* d, VexaMakeTrack* t, uint32_t frames,
                       uint32_t numerator, uint32_t denominator);
uint32_t VexaMakeWriteAudio(VexaMakeTrack* t, QELFile* out, uint32_t frame, uint32_t numerator,
                            uint32_t denominator, void* context);
// Most bytes the packet of the frame can take (for the size limit).
uint64_t VexaMakeAudioPacketBound(const VexaMakeTrack* t, uint32_t frame, uint32_t numerator,
                                  uint32_t denominator);

// Texts.
extern const char kVexaMakeTextTempFile[];
extern const char kVexaMakeTextOutOfMemory[];
extern const char kVexaMakeTextRename[];
extern const char kVexaMakeTextOverwrite[];  // two %s: output name, temporary name
extern const char kVexaMakeTextWriteFailed[];
extern const char kVexaMakeTextTemporaryTaken[];   // two %s: the name taken, the one used
extern const char kVexaMakeTextTemporaryBeside[];  // two %s: the link, the name used
extern const char kVexaMakeTextSizeLimit[];
