// The GFile record: the graphics input's one record per open input, whose
// fields the host reads in place. Field order and widths are fixed; in the
// shipped (i686) build pointers are 32-bit and the layout is checked below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "media/gfile/gfile_exports.h"
#include "media/host_fields.h"

// Only pointers to these movie types are stored in the record, so these declarations are all it
// needs.
struct KavinMovie;
struct VexaMovie;
namespace vexa::media {
struct ResamplePlan;
}

// Input kind codes: the public header's values.
enum : uint32_t {
  kGFileBmp = GFileKindBmp,
  kGFileGif = GFileKindGif,
  kGFileTiff = GFileKindTiff,
  kGFileJpeg = GFileKindJpeg,
  kGFileTga = GFileKindTga,
  kGFilePng = GFileKindPng,
  kGFilePcx = GFileKindPcx,
  kGFileAvi = GFileKindAvi,
  kGFileQuickTime = GFileKindQuickTime,
  kGFileDirectShow = GFileKindDirectShow,
  kGFileFlic = GFileKindFlic,
  kGFileKavrin = GFileKindKavrin,
  kGFileRaw = GFileKindRaw,
  kGFileVexa = GFileKindVexa,
  kGFileRla = GFileKindRla,
  kGFileList = GFileKindList,
  kGFileSoundOnly = GFileKindSoundOnly,
};
// Still-image kinds lie below 32 and movie kinds start there: kGFileAvi is 32, so
// GFileIsStill(kGFileAvi) is false, while kGFilePcx at 9 counts as still.
constexpr bool GFileIsStill(uint32_t kind) {
  return kind < 32;
}

// Flags word bits (GFileOpen argument 2): the public header's values.
enum : uint32_t {
  kGFilePaletteModeMask = GFilePaletteModeMask,
  kGFileKeepAlpha = GFileKeepAlpha,
  kGFileHalveHeight = GFileHalveHeight,
  kGFileHalveWidth = GFileHalveWidth,
  kGFileFirstField = GFileFirstField,
  kGFileSecondField = GFileSecondField,
  kGFileBlend = GFileBlendFields,
  kGFileTriangle = GFileTriangleFilter,
  kGFileBox = GFileBoxFilter,
  kGFilePremultiply = GFilePremultiplyAlpha,
  kGFileUnpremultiply = GFileUnpremultiplyAlpha,
};
// These assertions pin the flag bits to positions 8 to 17 and the palette mode to the low bits.
// StoreFlags turns mode 3, which is GFilePalettised(2), into paletteMode 2, and mode 0 into true
// colour.
static_assert(kGFileKeepAlpha == 1u << 8 && kGFileHalveHeight == 1u << 9 &&
              kGFileHalveWidth == 1u << 10 && kGFileFirstField == 1u << 11 &&
              kGFileSecondField == 1u << 12 && kGFileBlend == 1u << 13 &&
              kGFileTriangle == 1u << 14 && kGFileBox == 1u << 15 &&
              kGFilePremultiply == 1u << 16 && kGFileUnpremultiply == 1u << 17 &&
              GFilePalettised(2) == 3 && GFileTrueColour == 0);
// GFileIsStill and the host's kind codes depend on these exact values, so a change in the public
// header fails here at compile time.
static_assert(kGFileBmp == 3 && kGFilePcx == 9 && kGFileAvi == 32 && kGFileDirectShow == 34 &&
              kGFileFlic == 128 && kGFileRla == 132 && kGFileList == 256 && kGFileSoundOnly == 512);

using GFileStillLoader = int32_t(VEXA_WINAPI*)(const char*, QELImage*);
using GFileStillAlphaLoader = int32_t(VEXA_WINAPI*)(const char*, QELImage*, QELImage*);
// kGFileInputBroken: a movie input broke part-way (cut short, or a frame that
// cannot be read): it has ended at its last whole frame.
enum : uint32_t { kGFileStillLoadFailed = 1, kGFileStillDamageReported = 2, kGFileInputBroken = 4 };

#if defined(_WIN32) && defined(__i386__)
#pragma pack(push, 4)
#endif
// The host reads this record in place, so no field may be moved, resized or inserted. New state
// goes only into slots already in the layout, such as stillState and the four words after
// sequenceReverse.
struct GFile {
  char name[1024];
  char kindText[1024];
  uint32_t trueColour;
  uint32_t keepAlpha;
  uint32_t kind;
  uint32_t outputWidth, outputHeight;
  uint32_t sourceWidth, sourceHeight;
  uint32_t hasSound;
  uint32_t hasAlpha;
  // This holds the palette mode, keep-alpha, the field bits and blend, plus exactly one filter
  // bit. When both filter bits are given, triangle wins. Halving and premultiply bits are left
  // out.
  uint32_t normalisedFlags;
  // Tail computes this as 100000 × outRateD / outRateN: at 25/1 it is 4000, stored as -4000. It is
  // clamped to 0x7FFFFFFF before negation.
  int32_t framePeriod;  // 10 us units, negative
  uint32_t outRateN, outRateD;
  // Tail takes the input rate request only when both parts are positive, otherwise the source
  // rate, and reduces it by the GCD.
  uint32_t inRateN, inRateD;
  uint32_t sourceRateN, sourceRateD;
  // After Tail this is the number of frames inside the frame window; totalFrames keeps the input's
  // full count.
  uint32_t frames;
  // ReadFrame counts each fetch except one that finds the input broken, so a break leaves this at
  // the last whole frame.
  uint32_t framesRead;
  uint32_t outputFrames;
  // GFileStepFrameEx adds one per step until inputEnded is set; later steps repeat the last frame
  // without counting.
  uint32_t framesOutput;
  uint32_t scaledWidth, scaledHeight;
  int32_t scaleWidthRequest, scaleHeightRequest;
  vexa::media::ResamplePlan* firstPass;
  vexa::media::ResamplePlan* secondPass;
  // 0 means no filter bit was given, 1 triangle and 2 box; triangle takes precedence when both
  // bits are set.
  uint32_t filterKind;
  uint32_t* workFrame[2];
  // When this is null after a fetch, ReadFrame skips the pipeline and the output keeps its
  // previous frame.
  uint8_t* currentBase;
  uint32_t sourceBits;
  uint32_t currentBits;
  // This is the source depth before Tail; Tail then forces sourceBits to 32 whenever the scaled
  // size differs from the source size.
  uint32_t unscaledBits;
  uint8_t* outputBuffer;
  // The output width is rounded up to a multiple of 4: a width of 641 gives a pitch of 644.
  uint32_t outputPitch;
  uint32_t frameBytes;
  uint64_t fileSize;
  uint32_t totalFrames;
  uint8_t outputPalette[768];
  // Reserved in the host's layout; the library keeps a still image's load
  // state here:
  // bit 0 its last load failed, bit 1 its damage was reported; bit 2 a movie
  // input that broke part-way.
  uint32_t stillState;
  // This is set once the input broke or framesOutput reached outputFrames.
  uint32_t inputEnded;
  uint32_t windowX, windowY;
  int32_t windowRequestX, windowRequestY;
  uint32_t visibleWidth, visibleHeight;
  uint32_t rightBlank, bottomBlank;
  int32_t leftOffset, topOffset;
  uint32_t paletteUpdated;
  uint8_t sourcePalette[768];
  uint32_t reserved57;
  uint8_t* remapTable;
  uint16_t* colourCache;
  uint32_t frameAhead;
  void* flic;
  uint8_t* frameBuffer;
  KavinMovie* kavrin;
  uint32_t paletteCountdown;
  MediaCallback callback;
  // This is the 0-based first frame of the window, added to framesRead and frames when GFileGet
  // reports progress in output frames.
  uint32_t firstFrame;
  uint32_t soundTrackWords[256];
  GFile* analysis;
  QELFile* rawFile;
  uint8_t* windowPointer;
  int32_t framePitch;
  uint32_t paletteFirst;
  // This is paletteColours minus alternationShift, where the shift is capped at half the colours
  // rounded up. For example, first 10 with 0 colours gives 246 colours; a shift of 200 is then
  // capped at 123, leaving 123.
  uint32_t paletteCount;
  uint32_t paletteMode;
  uint32_t pass24;
  // A request of 0 is stored as 65536.
  uint32_t framesPerPalette;
  uint32_t systemColours;
  char paletteFile[1024];
  // This defaults to "Processing" and is cut to 31 characters.
  char statusPrefix[32];
  uint32_t plainPaletteFile;
  uint64_t* histogram;
  uint32_t startSkipped;
  QELFile* listFile;
  GFile* listEntry;
  char sequencePattern[1024];
  uint32_t sequenceNext;
  uint32_t sequenceEnd;
  uint32_t sequenceReverse;
  // The reserved 16 bytes hold the open's own state.
  uint32_t sequenceOpenEnded;  // a sequence without a last number is running
  uint32_t halveFlags;         // flags bits 9 and 10 as given
  // An open at depth kGFileMaxNesting or deeper that names a list fails there.
  uint32_t nesting;            // lists inside lists: the depth of this one
  uint32_t listHeight;         // a list: the lists it holds, itself included
  const uint8_t* framePalette;
  void* aviStream;
  uint32_t aviStart;
  uint32_t aviSoundBytes;
  void* aviFrame;
  void* aviFrameReader;
  GFileStillLoader stillLoader;
  GFileStillAlphaLoader stillAlphaLoader;
  // At open this points at imageDesc in this same record, and alphaImage at alphaImageDesc.
  QELImage* image;
  QELImage* alphaImage;
  uint32_t* alphaFrame;
  void* quickTime;
  void* directShow;
  // 1 is the first field and 2 the second (the second wins when both are given), with 8 added for
  // blending: both field bits plus blend give 10.
  uint32_t deinterlace;
  uint32_t analysisReadsPaletteFile;
  uint32_t alternationShift;
  uint32_t alternationToggle;
  uint32_t paletteFirstRequest;
  uint32_t paletteColours;
  intptr_t appendedHandle;
  uint32_t appendedOffset;
  VexaMovie* vexa;
  uint32_t* vexaFrame;
  uint32_t vexaTrackIds[256];
  void* rla;
  uint32_t* rlaFrame;
  int32_t listRepeat;
  char listRepeatEntry[1024];
  int32_t listRepeatStart, listRepeatEnd;
  int32_t inRateRequestN, inRateRequestD, outRateRequestN, outRateRequestD;
  uint32_t premultiply;
  uint32_t unpremultiply;
  QELImage imageDesc;
  QELImage alphaImageDesc;
};
#if defined(_WIN32) && defined(__i386__)
#pragma pack(pop)
// The two QELImage descriptors close the record: 0x23FC (9212) plus 2 × 44 gives the size of 9300.
static_assert(sizeof(QELImage) == 44);
static_assert(offsetof(GFile, trueColour) == 2048);
static_assert(offsetof(GFile, framePeriod) == 2048 + 40);
static_assert(offsetof(GFile, outputBuffer) == 2184);
static_assert(offsetof(GFile, fileSize) == 0x894);
static_assert(offsetof(GFile, outputPalette) == 0x8A0);
// The twelve words between the palette and paletteUpdated run from stillState at 2976 to
// topOffset; inputEnded at 2980 follows stillState.
static_assert(offsetof(GFile, paletteUpdated) == 0x8A0 + 768 + 4 * 12);
static_assert(offsetof(GFile, soundTrackWords) == 0xEFC);
static_assert(offsetof(GFile, sequencePattern) == 0xEFC + 1024 + 4 * 10 + 1024 + 32 + 4 * 5);
// There are twenty 4-byte slots from framePalette to appendedOffset. The sum holds only with
// 32-bit pointers, which is why it is checked only in this build.
static_assert(offsetof(GFile, appendedOffset) == offsetof(GFile, framePalette) + 4 * 20);
// This skips appendedOffset and the two 32-bit pointers vexa and vexaFrame.
static_assert(offsetof(GFile, vexaTrackIds) == offsetof(GFile, appendedOffset) + 12);
static_assert(offsetof(GFile, imageDesc) == 0x23FC);
static_assert(sizeof(GFile) == 9300);
#endif
// The host's declaration of this record (GFileRecord, the public header):
// each field it names, and the size.
VEXA_HOST_FIELD(GFile, GFileRecord, name, 0);
VEXA_HOST_FIELD(GFile, GFileRecord, kindText, 1024);
VEXA_HOST_FIELD(GFile, GFileRecord, trueColour, 2048);
VEXA_HOST_FIELD(GFile, GFileRecord, keepAlpha, 2052);
VEXA_HOST_FIELD(GFile, GFileRecord, kind, 2056);
VEXA_HOST_FIELD(GFile, GFileRecord, outputWidth, 2060);
VEXA_HOST_FIELD(GFile, GFileRecord, outputHeight, 2064);
VEXA_HOST_FIELD(GFile, GFileRecord, sourceWidth, 2068);
VEXA_HOST_FIELD(GFile, GFileRecord, sourceHeight, 2072);
VEXA_HOST_FIELD(GFile, GFileRecord, hasSound, 2076);
VEXA_HOST_FIELD(GFile, GFileRecord, hasAlpha, 2080);
VEXA_HOST_FIELD(GFile, GFileRecord, normalisedFlags, 2084);
VEXA_HOST_FIELD(GFile, GFileRecord, framePeriod, 2088);
VEXA_HOST_FIELD(GFile, GFileRecord, outRateN, 2092);
VEXA_HOST_FIELD(GFile, GFileRecord, outRateD, 2096);
VEXA_HOST_FIELD(GFile, GFileRecord, inRateN, 2100);
VEXA_HOST_FIELD(GFile, GFileRecord, inRateD, 2104);
VEXA_HOST_FIELD(GFile, GFileRecord, sourceRateN, 2108);
VEXA_HOST_FIELD(GFile, GFileRecord, sourceRateD, 2112);
VEXA_HOST_FIELD(GFile, GFileRecord, frames, 2116);
VEXA_HOST_FIELD(GFile, GFileRecord, framesRead, 2120);
VEXA_HOST_FIELD(GFile, GFileRecord, outputFrames, 2124);
VEXA_HOST_FIELD(GFile, GFileRecord, framesOutput, 2128);
VEXA_HOST_FIELD(GFile, GFileRecord, scaledWidth, 2132);
VEXA_HOST_FIELD(GFile, GFileRecord, scaledHeight, 2136);
VEXA_HOST_FIELD(GFile, GFileRecord, scaleWidthRequest, 2140);
VEXA_HOST_FIELD(GFile, GFileRecord, scaleHeightRequest, 2144);
VEXA_HOST_FIELD(GFile, GFileRecord, sourceBits, 2172);
VEXA_HOST_FIELD(GFile, GFileRecord, outputBuffer, 2184);
VEXA_HOST_FIELD(GFile, GFileRecord, outputPitch, 2188);
VEXA_HOST_FIELD(GFile, GFileRecord, frameBytes, 2192);
VEXA_HOST_FIELD(GFile, GFileRecord, fileSize, 2196);
VEXA_HOST_FIELD(GFile, GFileRecord, totalFrames, 2204);
VEXA_HOST_FIELD(GFile, GFileRecord, outputPalette, 2208);
VEXA_HOST_FIELD(GFile, GFileRecord, inputEnded, 2980);
VEXA_HOST_FIELD(GFile, GFileRecord, windowX, 2984);
VEXA_HOST_FIELD(GFile, GFileRecord, windowY, 2988);
VEXA_HOST_FIELD(GFile, GFileRecord, windowRequestX, 2992);
VEXA_HOST_FIELD(GFile, GFileRecord, windowRequestY, 2996);
VEXA_HOST_FIELD(GFile, GFileRecord, visibleWidth, 3000);
VEXA_HOST_FIELD(GFile, GFileRecord, visibleHeight, 3004);
VEXA_HOST_FIELD(GFile, GFileRecord, rightBlank, 3008);
VEXA_HOST_FIELD(GFile, GFileRecord, bottomBlank, 3012);
VEXA_HOST_FIELD(GFile, GFileRecord, leftOffset, 3016);
VEXA_HOST_FIELD(GFile, GFileRecord, topOffset, 3020);
VEXA_HOST_FIELD(GFile, GFileRecord, paletteUpdated, 3024);
VEXA_HOST_FIELD(GFile, GFileRecord, soundTrackWords, 3836);
VEXA_HOST_FIELD(GFile, GFileRecord, plainPaletteFile, 5956);
VEXA_HOST_FIELD(GFile, GFileRecord, appendedOffset, 7108);
VEXA_HOST_FIELD(GFile, GFileRecord, vexaTrackIds, 7120);
// Unlike the offset checks above, this one applies to every build: any build whose GFileRecord
// differs in size from this record fails to compile.
static_assert(sizeof(GFile) == sizeof(GFileRecord));
