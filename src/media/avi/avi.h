// The AVI layer: the file and stream calls that the graphics input, the sound
// input and the output writer make, in our own names. Two back-ends stand
// behind it: our own AVI 1.0 RIFF reader and writer (every build; the only
// one natively) and the platform's AVIFile (Windows builds, the default
// there). Handles remember the back-end that made them.
//
// Positions and counts are samples of the stream: frames for video, blocks
// (sample size bytes) for sound. Calls into the platform can crash on broken
// files or codecs: callers run them under plat::Guarded.
#pragma once
#include <cstdint>

namespace vexa::avi {

// Four-character codes as little-endian words ("vids" reads v, i, d, s).
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kStreamTypeVideo = FourCC('v', 'i', 'd', 's');
constexpr uint32_t kStreamTypeAudio = FourCC('a', 'u', 'd', 's');
// Handler of an uncompressed video stream, as the compressor options give it.
constexpr uint32_t kHandlerUncompressed = FourCC('D', 'I', 'B', ' ');

// Flags of AviStreamWrite.
constexpr uint32_t kAviKeyFrame = 0x10;

// Modes of AviFileOpen.
enum AviOpenMode : uint32_t { kAviOpenRead = 0, kAviOpenCreateWrite = 1 };

// Bitmap header of a video format and of a frame from AviStreamGetFrame
// (40 bytes, little-endian; a palette of colours used x 4 bytes B, G, R, 0
// follows it for 8 bits and less).
struct AviBitmapHeader {
  uint32_t size;  // 40
  int32_t width;
  int32_t height;  // positive: bottom-up rows
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;  // 0 uncompressed RGB, 3 bit fields
  uint32_t imageSize;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
static_assert(sizeof(AviBitmapHeader) == 40);

// A PCM sound format (18 bytes with the extra size word; a 16-byte format
// ends before it).
#pragma pack(push, 2)
struct AviWaveFormat {
  uint16_t formatTag;  // 1 PCM
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(AviWaveFormat) == 18);
constexpr uint16_t kWaveFormatPcm = 1;

struct AviRect {
  int32_t left, top, right, bottom;
};

// What a stream says of itself (the 140 bytes of the platform's stream
// information, in its order).
struct AviStreamInfo {
  uint32_t type;     // kStreamTypeVideo, kStreamTypeAudio, ...
  uint32_t handler;  // compressor code
  uint32_t flags;
  uint32_t capabilities;
  uint16_t priority;
  uint16_t language;
  uint32_t scale;  // rate / scale = samples a second
  uint32_t rate;
  uint32_t start;   // first sample
  uint32_t length;  // samples
  uint32_t initialFrames;
  uint32_t suggestedBufferSize;
  uint32_t quality;
  uint32_t sampleSize;  // bytes a sample; 0 when samples vary (video)
  AviRect frame;        // picture rectangle: right and bottom are the size
  uint32_t editCount;
  uint32_t formatChangeCount;
  char name[64];
};
static_assert(sizeof(AviStreamInfo) == 140);

// What a file says of itself.
struct AviFileInfo {
  uint32_t maxBytesPerSec;
  uint32_t flags;
  uint32_t capabilities;
  uint32_t streams;
  uint32_t suggestedBufferSize;
  uint32_t width;
  uint32_t height;
  uint32_t scale;  // rate / scale: frames a second of the file
  uint32_t rate;
  uint32_t length;
  uint32_t editCount;
  char fileType[64];
};

// The compressor choice of the options dialog (the platform's layout).
struct AviCompressOptions {
  uint32_t type;     // stream type
  uint32_t handler;  // compressor code; 0 or kHandlerUncompressed: none
  uint32_t keyFrameEvery;
  uint32_t quality;
  uint32_t bytesPerSecond;
  uint32_t flags;
  void* format;
  uint32_t formatSize;
  void* parameters;
  uint32_t parametersSize;
  uint32_t interleaveEvery;
};

struct AviBackend;   // operation table of one back-end
struct AviFile;      // an open or created file
struct AviStream;    // a stream of a file
struct AviGetFrame;  // the frame decompressor of a video stream

// Back-ends. The RIFF back-end exists in every build; the system back-end
// (AVIFile) only in Windows builds, null elsewhere. The default is the system
// back-end where there is one; AviSelectBackend changes it (null restores it).
const AviBackend* AviRiffBackend();
const AviBackend* AviSystemBackend();
const AviBackend* AviCurrentBackend();
void AviSelectBackend(const AviBackend* backend);

// Initialises the current back-end once per process (AVIFileInit).
void AviInit();

// Whether the platform's media graphs may be given the named file: false for
// an AVI our own reader keeps from the platform (cut short, damaged, or with
// a run-length coded frame that is not whole, on which the platform's
// decoders fault or never return), true for any other file.
bool AviPlatformMayRender(const char* name);

// ---- Files ----
// Opens a file for reading or creates one for writing; null on failure. A
// created file is written out when its last reference (the file and every
// stream made from it) is released.
AviFile* AviFileOpen(const char* name, AviOpenMode mode);
bool AviFileInfoGet(AviFile* file, AviFileInfo* info);
// Creates a stream of a created file from its information (type, handler,
// scale, rate, suggested buffer, frame rectangle, sample size, initial
// frames, ...); its format is set by AviStreamSetFormat before the first write.
AviStream* AviFileCreateStream(AviFile* file, const AviStreamInfo* info);
// False when this release finished a written file and could not complete it.
bool AviFileRelease(AviFile* file);

// ---- Reading streams ----
// The number-th stream (from 0) of the given type in the named file; null when
// there is none or when its rate, scale or length is 0.
AviStream* AviStreamOpenFromFile(const char* name, uint32_t type, uint32_t number);
bool AviStreamInfoGet(AviStream* stream, AviStreamInfo* info);
int32_t AviStreamStart(AviStream* stream);   // first sample, -1 on failure
int32_t AviStreamLength(AviStream* stream);  // samples, -1 on failure
// The format in force at position. With format null *size receives the bytes
// it needs; otherwise at most *size bytes are copied and *size receives the
// bytes copied.
bool AviStreamReadFormat(AviStream* stream, int32_t position, void* format, int32_t* size);
// Reads samples from start: at most bufferSize bytes, whole samples only.
// With buffer null nothing is copied and the counts tell what a read of that
// many samples would give (for video: the one sample's size). bytes and
// samplesRead may be null.
bool AviStreamRead(AviStream* stream, int32_t start, int32_t samples, void* buffer,
                   int32_t bufferSize, int32_t* bytes, int32_t* samplesRead);
// The frame decompressor with no wanted format: frames come as packed
// bottom-up DIBs (header, for 8 bits and less a palette of 2^bits entries
// with colours used set to that count, then the pixels).
AviGetFrame* AviStreamGetFrameOpen(AviStream* stream);
// Where a stream of a broken file ends (its movi list cut short or damaged):
// the samples before the break read whole, and none after it.
struct AviStreamBreak {
  uint32_t wholeSamples;  // samples (video: frames) from the stream's start
  uint32_t frame;         // the 1-based video frame in which the break lies
  bool damaged;           // damage (zeros, a chunk its index does not name) rather than a cut
};
// False when the stream is whole (always for the system back-end, which is
// given whole files only).
bool AviStreamBroken(AviStream* stream, AviStreamBreak* at);
// The packed DIB of the frame at position, valid until the next call on the
// decompressor; null on failure.
const void* AviStreamGetFrame(AviGetFrame* getFrame, int32_t position);
void AviStreamGetFrameClose(AviGetFrame* getFrame);

// ---- Writing streams ----
// Sets the format at position: the first call fixes the stream's format; a
// later one may only change a video palette (written as a palette change
// taking effect at position) or repeat the format.
bool AviStreamSetFormat(AviStream* stream, int32_t position, const void* format, int32_t size);
// Writes samples at start (the next sample position); counts may be null.
bool AviStreamWrite(AviStream* stream, int32_t start, int32_t samples, const void* buffer,
                    int32_t bytes, uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten);
// A stream that compresses into plain with the options' compressor; null
// when it cannot be made (plain is then written uncompressed by the caller).
// Uncompressed options give a stream that writes into plain as it is.
AviStream* AviMakeCompressedStream(AviStream* plain, const AviCompressOptions* options);

// As AviFileRelease: false when a written file it finished is not whole.
bool AviStreamRelease(AviStream* stream);

// ---- The compressor options dialog ----
// Fills options and returns true when the user accepts, false on cancel.
// The default hook accepts with no compressor (uncompressed video) and shows
// nothing; a host or a test installs another (null restores the default).
// On Windows AviSystemSaveOptions is the platform's dialog owned by parent.
using AviSaveOptionsHook = bool (*)(void* parent, uint32_t flags, AviStream* stream,
                                    AviCompressOptions* options);
void AviSetSaveOptionsHook(AviSaveOptionsHook hook);
bool AviSaveOptions(void* parent, uint32_t flags, AviStream* stream, AviCompressOptions* options);
bool AviDefaultSaveOptions(void* parent, uint32_t flags, AviStream* stream,
                           AviCompressOptions* options);
// Windows builds only: the platform's dialog (the default hook elsewhere).
bool AviSystemSaveOptions(void* parent, uint32_t flags, AviStream* stream,
                          AviCompressOptions* options);
// Frees the format and parameters that AviSystemSaveOptions left in options
// (the compressed stream keeps copies of its own); nothing elsewhere.
void AviSystemSaveOptionsFree(AviCompressOptions* options);

}  // namespace vexa::avi
