/* qelutil: the utility and media library. Exports for host programs. */
#ifndef QELUTIL_H
#define QELUTIL_H

#include <stdint.h>

#include "vexa_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 32-byte aligned memory from the library's private heap; a size of 0 or
   0xFFFFFFFF gives null. Free with utilfree (null is ignored). */
void* VEXA_WINAPI utilmalloc(uint32_t size);
void VEXA_WINAPI utilfree(void* block);

/* Milliseconds since the first call (the first call returns 0). */
uint32_t VEXA_WINAPI QELTimerRead(void);

/* Edits the enabled processor-feature word and returns it. */
uint32_t VEXA_WINAPI VexaControlPlatformFeatures(uint32_t enable, uint32_t disable);

/* ---- Switch line and word functions ----
   Texts are zero-terminated 8-bit texts changed in place. A blank is any byte
   from 1 to 32 or from 0x80 to 0xFF. Buffers that receive a word or a switch
   value must be at least as long as the line they come from. */
char* VEXA_WINAPI Trim(char* text);
char* VEXA_WINAPI TrimAscii(char* text);
char* VEXA_WINAPI TrimL(char* text);
char* VEXA_WINAPI GetAndRemoveFirst(char* word, char* line);
char* VEXA_WINAPI GetAndRemoveFirstQuoted(char* word, char* line);
char* VEXA_WINAPI RemoveQuotes(char* text);
char* VEXA_WINAPI AddBackslash(char* path);
uint32_t VEXA_WINAPI GetSwitch(char* line, uint32_t letter);
/* Also exported as GetSwitchNumPtr. */
int32_t VEXA_WINAPI GetSwitchNum(char* line, uint32_t letter, int32_t defaultValue);
void VEXA_WINAPI GetSwitchFractional(char* line, uint32_t letter, int32_t* numerator,
                                     int32_t* denominator, int32_t defaultNumerator,
                                     int32_t defaultDenominator);
uint32_t VEXA_WINAPI GetSwitchStr(char* line, uint32_t letter, char* value,
                                  const char* defaultValue);
char* VEXA_WINAPI RemoveMinusSwitches(char* line);
/* Parses 29.97, 30000;1001 and the like; returns the first byte not parsed. */
const char* VEXA_WINAPI atofr(const char* text, int32_t* numerator, int32_t* denominator);
void VEXA_WINAPI GCDNums(int32_t* numerator, int32_t* denominator);
char* VEXA_WINAPI findchar(const char* text, uint32_t byte);
int32_t VEXA_WINAPI CompareTextNoCase(const char* a, const char* b);

/* ---- Path, number, file-name and time functions ----
   Paths are changed in place and need room for 764 characters plus three. */
uint32_t VEXA_WINAPI is_64bit(void);
char* VEXA_WINAPI U32toa(char* text, uint32_t value);
uint32_t VEXA_WINAPI atoU32(const char* text);
char* VEXA_WINAPI GetElapsedTime(char* text, uint32_t milliseconds);
char* VEXA_WINAPI HasExtension(const char* path);
char* VEXA_WINAPI ExpandFileName(char* path);
uint32_t VEXA_WINAPI IsDirectory(char* path, uint32_t stay);
uint32_t VEXA_WINAPI GetDrive(char* path);
char* VEXA_WINAPI GetFilePieces(char* path, uint32_t wantDrive, uint32_t wantDirectory,
                                uint32_t wantName, uint32_t wantExtension);
/* Writes directory + 12 characters (prefix of at most 8, cut beyond). */
char* VEXA_WINAPI GetTempName(char* out, const char* directory, const char* prefix,
                              uint32_t number);
int32_t VEXA_WINAPI MakeFrameRate(int32_t code);
uint64_t VEXA_WINAPI qelfilesize(const char* name);
uint32_t VEXA_WINAPI overwrite(const char* name, uint32_t useDialog);
intptr_t VEXA_WINAPI CopyData(void* window, uintptr_t sender, uint32_t identifier, uint32_t bytes,
                              const void* data);
uint32_t VEXA_WINAPI CheckForDup(const char* output, const char* input);
char* VEXA_WINAPI CommaNum(char* text, uint64_t value);

/* ---- QELFile: buffered file with bit-level reading and writing ---- */
typedef struct QELFile QELFile;
#define QELFileModeRead 250
#define QELFileModeReadWrite 251
/* Buffer size 0: 4096 bytes made at open; else max(|size|, 4096) made on first
   use. Names longer than 259 characters are refused (null). */
QELFile* VEXA_WINAPI QELFileOpen(int32_t bufferSize, const char* name, uint32_t mode);
QELFile* VEXA_WINAPI QELFileCreate(int32_t bufferSize, const char* name);
QELFile* VEXA_WINAPI QELFileCreateWithRead(int32_t bufferSize, const char* name);
void VEXA_WINAPI QELFileClose(QELFile* file);
uint32_t VEXA_WINAPI QELFileBitPos(QELFile* file);
uint64_t VEXA_WINAPI QELFileSize(QELFile* file);
uint64_t VEXA_WINAPI QELFileGetPos(QELFile* file);
uint64_t VEXA_WINAPI QELFileSetPos(QELFile* file, uint64_t position);
uint32_t VEXA_WINAPI QELFileIsInBuffer(QELFile* file, uint64_t offset);
uint32_t VEXA_WINAPI QELFileAtEnd(QELFile* file);
void VEXA_WINAPI QELFileByteAlign(QELFile* file);
void VEXA_WINAPI QELFileAlign(QELFile* file, uint32_t n);
void VEXA_WINAPI QELFileFlush(QELFile* file, uint32_t hard);
uint32_t VEXA_WINAPI QELFileGetNB(QELFile* file, void* buffer, uint32_t bytes);
uint32_t VEXA_WINAPI QELFileGet(QELFile* file, void* buffer, uint32_t bytes);
uint32_t VEXA_WINAPI QELFileGet8(QELFile* file);
uint32_t VEXA_WINAPI QELFileGet16(QELFile* file);
uint32_t VEXA_WINAPI QELFileGet32(QELFile* file);
uint32_t VEXA_WINAPI QELFileGetBits(QELFile* file, uint32_t n);
uint32_t VEXA_WINAPI QELFilePutNB(QELFile* file, const void* data, uint32_t bytes);
uint32_t VEXA_WINAPI QELFilePut(QELFile* file, const void* data, uint32_t bytes);
void VEXA_WINAPI QELFilePut8(QELFile* file, uint32_t value);
void VEXA_WINAPI QELFilePut16(QELFile* file, uint32_t value);
void VEXA_WINAPI QELFilePut32(QELFile* file, uint32_t value);
void VEXA_WINAPI QELFilePutBits(QELFile* file, uint32_t value, uint32_t n);
const char* VEXA_WINAPI QELFileGetName(QELFile* file, char* buffer);
char* VEXA_WINAPI QELFileGetLine(QELFile* file, char* buffer, uint32_t size);
uint32_t VEXA_WINAPI QELFileGetTime(QELFile* file);
void VEXA_WINAPI QELFileSetTime(QELFile* file, uint32_t high);
/* 0 done, 1 no such file, 2 other error. */
uint32_t VEXA_WINAPI QELFileErase(const char* name);
uint32_t VEXA_WINAPI QELFileRename(const char* newName, const char* existingName);
void VEXA_WINAPI LogString(const char* name, const char* text);

/* ---- Huffman tree encoder ---- */
typedef struct HuffEncoder HuffEncoder;
HuffEncoder* VEXA_WINAPI HuffOpen(uint32_t eightBit);
void VEXA_WINAPI HuffSetOutput(HuffEncoder* encoder, QELFile* output);
void VEXA_WINAPI HuffClose(HuffEncoder* encoder);
uint32_t VEXA_WINAPI HuffInitStats(HuffEncoder* encoder);
uint32_t VEXA_WINAPI HuffInitLasts(HuffEncoder* encoder);
void VEXA_WINAPI HuffAddStat(HuffEncoder* encoder, uint32_t symbol);
/* Node storage a tree reader needs (12, 20 or 16 + 8 x internal nodes), or -1. */
int32_t VEXA_WINAPI HuffStartEncode(HuffEncoder* encoder);
void VEXA_WINAPI HuffEncode(HuffEncoder* encoder, uint32_t symbol);

/* ---- Still images ----
   One image descriptor for every format. Rows lie bottom-up: pixels points at
   the bottom row, and the top row is pixels + (height - 1) x pitch. Bits are
   1, 4, 8 (palette indices), 24 (B, G, R) or 32 (B, G, R, A). The palette holds
   256 entries of B, G, R, 0. The descriptor is 11 words (44 bytes on i686). */
typedef struct QELImage {
  uint8_t* pixels;  /* null when empty */
  uint8_t* palette; /* 256 x 4 bytes */
  uint32_t width;
  uint32_t height;
  uint32_t bits;
  uint32_t pitch; /* bytes per row, a multiple of 4 */
  uint32_t colours;
  uint32_t imageType;
  void* block; /* the allocation holding pixels and palette */
  uint32_t reserved[2];
} QELImage;

/* What an information call reports about a file. */
typedef struct QELImageInfo {
  uint32_t width;
  uint32_t height;
  uint32_t bits;  /* of the image the loader makes: 1, 4, 8 or 24 (alpha apart) */
  uint32_t depth; /* bits per pixel in the file */
  uint32_t colours;
  uint32_t hasAlpha;   /* an alpha loader gives a separate 8-bit alpha image */
  uint32_t imageCount; /* GIF: images in the file; else 1 */
  uint32_t compression;
} QELImageInfo;

/* Results: 0 success, else one of these. */
#define QELImageNoFile (-1)
#define QELImageBadData (-2)
#define QELImageTooLarge (-3)
#define QELImageNoMemory (-4)
#define QELImageUnsupported (-5)
#define QELImageWriteError (-6)
#define QELImageBadDescriptor (-7)
/* A loader's result when the file is damaged or ends early: the image holds
   the rows that could be decoded (the rest as allocimage left them). */
#define QELImageDamaged (-8)
/* Files larger than this on either side are refused. */
#define QELImageMaxSide 8192

/* Allocates cleared pixels and a grey palette; sides up to 16384. */
int32_t VEXA_WINAPI allocimage(QELImage* image, uint32_t width, uint32_t height, uint32_t bits);
void VEXA_WINAPI freeimage(QELImage* image);

/* Information calls and loaders. A loader fills the descriptor it is given
   (made by allocimage) from the top-left of the picture, converting to the
   descriptor's bits: 1, 4 and 8 only from palettised pictures whose indices fit,
   24 and 32 from anything. The alpha loaders also fill an 8-bit alpha image
   (which may be null). */
int32_t VEXA_WINAPI bmpinfo(const char* name, QELImageInfo* info);
int32_t VEXA_WINAPI loadbmp(const char* name, QELImage* image);
int32_t VEXA_WINAPI pcxinfo(const char* name, QELImageInfo* info);
int32_t VEXA_WINAPI loadpcx(const char* name, QELImage* image);
int32_t VEXA_WINAPI tgainfo(const char* name, QELImageInfo* info);
int32_t VEXA_WINAPI loadtga(const char* name, QELImage* image);
int32_t VEXA_WINAPI loadtgawithalpha(const char* name, QELImage* image, QELImage* alpha);
int32_t VEXA_WINAPI gifinfo(const char* name, QELImageInfo* info);
int32_t VEXA_WINAPI loadgif(const char* name, QELImage* image);
int32_t VEXA_WINAPI tiffinfo(const char* name, QELImageInfo* info);
int32_t VEXA_WINAPI loadtif(const char* name, QELImage* image);
int32_t VEXA_WINAPI loadtifwithalpha(const char* name, QELImage* image, QELImage* alpha);
int32_t VEXA_WINAPI jpeginfo(const char* name, QELImageInfo* info);
int32_t VEXA_WINAPI loadjpg(const char* name, QELImage* image);
int32_t VEXA_WINAPI pnginfo(const char* name, QELImageInfo* info);
int32_t VEXA_WINAPI loadpng(const char* name, QELImage* image);
int32_t VEXA_WINAPI loadpngwithalpha(const char* name, QELImage* image, QELImage* alpha);

/* Savers: (name, image, option). BMP: option ignored (no compression). JPEG:
   quality 1-100. TGA: 1 run-length coded. TIFF: 1 LZW. PCX, GIF (8-bit and
   less only), PNG: option ignored. 32-bit images keep their alpha in TGA,
   TIFF and PNG. */
int32_t VEXA_WINAPI savebmp(const char* name, const QELImage* image, int32_t option);
int32_t VEXA_WINAPI savejpg(const char* name, const QELImage* image, int32_t option);
int32_t VEXA_WINAPI savetga(const char* name, const QELImage* image, int32_t option);
int32_t VEXA_WINAPI savetif(const char* name, const QELImage* image, int32_t option);
int32_t VEXA_WINAPI savepcx(const char* name, const QELImage* image, int32_t option);
int32_t VEXA_WINAPI savegif(const char* name, const QELImage* image, int32_t option);
int32_t VEXA_WINAPI savepng(const char* name, const QELImage* image, int32_t option);

/* ---- Status window ----
   One status window per process, on the thread that opens it; that thread
   pumps messages through these functions between pieces of work. Texts are
   cut to 1023 characters (the caption to 255 where it is read back). Windows
   are passed as void* (HWND), instances as void* (HINSTANCE). */
typedef void(VEXA_WINAPI* StatusCancelHook)(void);
void* VEXA_WINAPI StatusInit(void* instance, void* owner, uint32_t noWait);
uint32_t VEXA_WINAPI StatusOpen(const char* caption, const char* subtitle, StatusCancelHook hook);
uint32_t VEXA_WINAPI StatusSet(const char* text);
uint32_t VEXA_WINAPI StatusCheck(void);
uint32_t VEXA_WINAPI StatusAsk(const char* question, uint32_t noDefault);
uint32_t VEXA_WINAPI StatusDoCancel(void);
uint32_t VEXA_WINAPI StatusMessage(const char* text, uint32_t error);
uint32_t VEXA_WINAPI StatusMessageTitle(const char* text, const char* caption, uint32_t error);
void* VEXA_WINAPI StatusGetHWND(void);
/* Sends the owner the WM_COPYDATA report (identifier 0x1234), optionally
   waits for "&Done", destroys the window; the result of unregistering the
   window class. */
uint32_t VEXA_WINAPI StatusClose(uint32_t waitForDone);

/* ---- Host dialog runner ----
   A modeless dialog from the host's template "QELDialog" (window class
   "QELClass"), with the host's work function on a worker thread. */
typedef uint32_t(VEXA_WINAPI* QELDialogWorkFn)(uintptr_t parameter, void* dialog);
typedef uint32_t(VEXA_WINAPI* QELDialogCommandFn)(uint32_t command, void* dialog);
typedef void(VEXA_WINAPI* QELDialogTimerFn)(void* dialog);
typedef intptr_t(VEXA_WINAPI* QELDialogFilterFn)(void* window, uint32_t message, uintptr_t wParam,
                                                 intptr_t lParam);
/* Returns the work result (after the work function has ended), or 0 when the
   dialog could not be made. */
uint32_t VEXA_WINAPI QELDialogInit(void* instance, void* owner, uintptr_t parameter,
                                   int32_t showCommand, uint32_t closeWhenDone,
                                   QELDialogWorkFn work, QELDialogCommandFn command);
/* 1 Yes, 0 No, 2 Cancel. */
uint32_t VEXA_WINAPI QELDialogAsk(const char* text, uint32_t flags);
/* 0 OK, 2 otherwise. */
uint32_t VEXA_WINAPI QELDialogMessage(const char* text, uint32_t flags);
/* Timer 1 on the dialog (started on the dialog's own thread when called from
   the worker); 0 without a dialog. */
uintptr_t VEXA_WINAPI QELDialogSetTimer(QELDialogTimerFn timer, uint32_t milliseconds);
QELDialogFilterFn VEXA_WINAPI QELDialogSetFilter(QELDialogFilterFn filter);

/* ---- Graphics input (GFile) ----
   One input of any kind the library reads, frame by frame, with scaling,
   filters and palettes. */
#ifndef QELUTIL_MEDIA_CALLBACK
#define QELUTIL_MEDIA_CALLBACK
/* Reports of the media readers and writers: kind 0 progress, 1 information,
   2 error, 3 output not overwritten, 4 warning. Where a progress report is
   tested, a non-zero low byte of the result cancels. */
typedef int32_t(VEXA_WINAPI* MediaCallback)(const char* text, uint32_t kind);
#endif

/* The records of the graphics input, the sound input and the
   compressed-sound writer, as a host reads them. Each is made by its open
   call and freed by its close call; the host reads the named fields in place
   and writes none (but GFile's plainPaletteFile). The reserved fields are the
   library's own: they keep their widths, so every named field lies where the
   library keeps it, in every build. The numbers are the byte offsets in the
   shipped i686 build, whose pointers are 32-bit (wider builds widen the
   pointers and align them). The library is built with QELUTIL_OWN_RECORDS
   defined, where the records behind these names are its own. */
#if defined(_WIN32) && !defined(_WIN64)
#pragma pack(push, 4)
#endif
typedef struct GFileRecord {
  /* Set by the open, unless said otherwise. */
  char name[1024];                    /* 0: the input as resolved (with an extension the open
                                         added); a list's own name */
  char kindText[1024];                /* 1024: "BMP still image", "AVI", "Flic", "Kavrin",
                                         "Vexa", "List", "Sound-only", ...; empty for a raw
                                         frame file */
  uint32_t trueColour;                /* 2048: 1 the output is 32-bit pixels, 0 8-bit
                                         indices into outputPalette */
  uint32_t keepAlpha;                 /* 2052: flags bit 8 */
  uint32_t kind;                      /* 2056: the input kind code; below 32 a still image */
  uint32_t outputWidth, outputHeight; /* 2060, 2064: the output frame */
  uint32_t sourceWidth, sourceHeight; /* 2068, 2072: the input picture */
  uint32_t hasSound;                  /* 2076: 1 when the input carries sound */
  uint32_t hasAlpha;                  /* 2080: 1 when it carries an alpha channel */
  uint32_t normalisedFlags;           /* 2084: the flags passed on to list entries */
  int32_t framePeriod;                /* 2088: the output frame time, in negative 10 us units */
  uint32_t outRateN, outRateD;        /* 2092, 2096: the output rate, reduced */
  uint32_t inRateN, inRateD;          /* 2100, 2104: the input rate, reduced */
  uint32_t sourceRateN, sourceRateD;  /* 2108, 2112: the rate the reader reported */
  uint32_t frames;                    /* 2116: input frames inside the first-to-last window,
                                         as the input's header or index counts them: a
                                         movie that breaks part-way (cut short, damaged,
                                         or still being written and not grown in time)
                                         ends sooner, with one warning, inputEnded set
                                         and framesRead its whole frames */
  uint32_t framesRead;                /* 2120: input frames fetched: 0 after the open and
                                         after GFileReset, advanced by GFileGet */
  uint32_t outputFrames;              /* 2124: output frames the input yields, at least 1 */
  uint32_t framesOutput;              /* 2128: output frames produced: 0 after the open
                                         and after GFileReset, advanced by GFileGet up to
                                         outputFrames (a call after inputEnded delivers the
                                         last frame again and counts nothing) */
  uint32_t scaledWidth, scaledHeight; /* 2132, 2136: the picture after scaling */
  int32_t scaleWidthRequest, scaleHeightRequest; /* 2140, 2144: as given to the open */
  void* reserved1[2];
  uint32_t reserved2;
  void* reserved3[3];
  uint32_t sourceBits; /* 2172: bits per pixel of the input (8, 16, 24 or 32);
                          32 when the picture is scaled */
  uint32_t reserved4[2];
  /* The output frame: null after the open; made by the first GFileGet, and
     from then on each GFileGet leaves its frame here, rows top first
     (true colour: bytes B, G, R, A of each pixel, A 0 unless the input's
     alpha is kept). It belongs to the record. */
  uint8_t* outputBuffer;      /* 2184 */
  uint32_t outputPitch;       /* 2188: after the open the output width rounded
                                 up to a multiple of 4, in pixels; from the first
                                 GFileGet (outputBuffer not null) the bytes from one
                                 row to the next: 4 times that in true colour */
  uint32_t frameBytes;        /* 2192: input bytes the last fetched frame stands for
                                 (after each GFileGet) */
  uint64_t fileSize;          /* 2196: bytes of the input (a list sums its entries) */
  uint32_t totalFrames;       /* 2204: input frames before the first-to-last window */
  uint8_t outputPalette[768]; /* 2208: palettised output: after each GFileGet,
                                 256 entries of red, green, blue */
  uint32_t reserved5;
  uint32_t inputEnded; /* 2980: set by the GFileGet that produced the last
                          output frame (or found the input broken there);
                          later calls deliver that frame again */
  /* Where the picture lands in the output frame (from the open): the arguments
     of GFileBestPalette. */
  uint32_t windowX, windowY;              /* 2984, 2988: the window's origin
                                             in the scaled picture */
  int32_t windowRequestX, windowRequestY; /* 2992, 2996: as given to the open */
  uint32_t visibleWidth, visibleHeight;   /* 3000, 3004 */
  uint32_t rightBlank, bottomBlank;       /* 3008, 3012: blank output columns
                                             right of, rows below the picture */
  int32_t leftOffset, topOffset;          /* 3016, 3020: 0, or minus the blank
                                             columns left of, rows above it */
  uint32_t paletteUpdated;                /* 3024: set to 1 by each GFileGet that built or
                                             copied an output palette; the library never
                                             clears it */
  uint8_t reserved6[768];
  uint32_t reserved7;
  void* reserved8[2];
  uint32_t reserved9;
  void* reserved10[3];
  uint32_t reserved11;
  void* reserved12;
  uint32_t reserved13;
  uint32_t soundTrackWords[256]; /* 3836: from the open: each sound track's
                                    word (Kavrin: the seven track words of its
                                    header; Vexa: each track's flags word) */
  void* reserved14[3];
  uint32_t reserved15[7];
  char reserved16[1024 + 32];
  uint32_t plainPaletteFile; /* 5956: set by the host before the first GFileGet:
                                non-zero opens the palette file with default
                                settings and keeps palettes from alternating */
  void* reserved17;
  uint32_t reserved18;
  void* reserved19[2];
  char reserved20[1024];
  uint32_t reserved21[7];
  void* reserved22[2];
  uint32_t reserved23[2];
  void* reserved24[9];
  uint32_t reserved25[6];
  intptr_t reserved26;
  uint32_t appendedOffset; /* 7108: a video appended to a program: its byte
                              offset in the program's file (from the open) */
  void* reserved27[2];
  uint32_t vexaTrackIds[256]; /* 7120: a Vexa movie's sound-track ids (from
                                 the open) */
  void* reserved28[2];
  uint32_t reserved29;
  char reserved30[1024];
  uint32_t reserved31[8];
  QELImage reserved32[2];
} GFileRecord;
#if defined(_WIN32) && !defined(_WIN64)
#pragma pack(pop)
#endif
#ifdef QELUTIL_OWN_RECORDS
typedef struct GFile GFile;
#else
typedef GFileRecord GFile;
#endif
/* The kind codes GFile's kind field holds (below 32: a still image, one
   frame at 15 frames per second). */
#define GFileKindBmp 3
#define GFileKindGif 4
#define GFileKindTiff 5
#define GFileKindJpeg 6
#define GFileKindTga 7
#define GFileKindPng 8
#define GFileKindPcx 9
#define GFileKindAvi 32
#define GFileKindQuickTime 33
#define GFileKindDirectShow 34
#define GFileKindFlic 128
#define GFileKindKavrin 129
#define GFileKindRaw 130
#define GFileKindVexa 131
#define GFileKindRla 132
#define GFileKindList 256
#define GFileKindSoundOnly 512

/* GFileOpen's flags word: one output form, or'ed with any of the bits after
   it. */
#define GFileTrueColour 0u /* 32-bit output pixels: B, G, R, A */
/* 8-bit output, indices into outputPalette; mode 0 builds a palette only
   when one is needed (an 8-bit input keeps its own palette), 1 always
   builds, 2 always builds and starts a new palette at each palette change of
   the input (3-6 act as 1). */
#define GFilePalettised(mode) ((uint32_t)(mode) + 1u)
#define GFilePaletteModeMask 7u
#define GFileKeepAlpha 0x100u            /* the input's alpha in the output's A byte */
#define GFileHalveHeight 0x200u          /* half the scaled height */
#define GFileHalveWidth 0x400u           /* half the scaled width */
#define GFileFirstField 0x800u           /* deinterlace, keeping the first field */
#define GFileSecondField 0x1000u         /* deinterlace, keeping the second (wins) */
#define GFileBlendFields 0x2000u         /* blend the fields; alone: soften vertically */
#define GFileTriangleFilter 0x4000u      /* scale with a triangle filter (default Mitchell) */
#define GFileBoxFilter 0x8000u           /* scale with a box filter (the triangle wins) */
#define GFilePremultiplyAlpha 0x10000u   /* premultiply by alpha before filtering */
#define GFileUnpremultiplyAlpha 0x20000u /* undo it after filtering */

/* Opens name: a still image, a movie (AVI, Flic, Kavrin, Vexa, QuickTime,
   DirectShow media, raw frame file), a ".LST" list, a numbered pattern
   ("shot????.bmp", "shot????.bmp*5-90"), a video appended to a program, or a
   sound file (a blank picture). Returns null after reporting the error
   through callback. The arguments, in order:
   - flags: the flags word above (GFileTrueColour alone for plain 32-bit
     frames);
   - inRateNumerator, inRateDenominator: both non-zero replace the frame rate
     the input reports; 0, 0 keep it;
   - outRateNumerator, outRateDenominator: both non-zero (and giving at least
     one output frame) set the output frame rate, frames being dropped or
     repeated to meet it; 0, 0: the input rate;
   - scaleWidth, scaleHeight: the picture's size after scaling. 0: the
     source's; n > 0: n pixels; -1: from the other side in proportion (both
     -1: the source's); -2 to -1000: that many times the source's; below
     -1000: the source's times (-1000 - value) / 1000 (-1500 is 1.5 times);
   - windowX, windowY: where the output window starts in the scaled picture;
     negative values leave that many blank columns or rows before it;
   - outputWidth, outputHeight: the output frame's size; 0: the scaled size;
   - firstFrame, lastFrame: the frames to read, 1-based and inclusive; 0, 0:
     from the first to the last;
   - framesPerPalette: palettised output: the frames one palette covers
     (0: 65536); below 32000 a palette is always built;
   - paletteFirst, paletteColours: the first output palette index built
     palettes may use, and how many (0 and 256 for the whole palette);
   - alternationShift: 0: each palette uses the whole range; else successive
     palettes alternate between the range's start and its start plus this
     shift (at most (paletteColours + 1) / 2), so that a player can show one
     while the next is loaded;
   - systemColours: 2: no colour is reserved; 0: the 20 Windows static
     colours are kept out of built palettes; 1: they are also put in every
     copied palette;
   - pass24: palettised output from a true-colour input: 0 decides itself, 1
     always reads the input a second time in 24 bits, 2 never;
   - paletteFile: null, or a picture whose colours build the palettes;
   - statusPrefix: null ("Processing") or at most 31 characters that start
     the progress lines ("Processing frame 3 of 20...");
   - callback: null, or where reports go (a non-zero low byte of the result
     of a progress report cancels). */
GFile* VEXA_WINAPI GFileOpen(const char* name, uint32_t flags, int32_t inRateNumerator,
                             int32_t inRateDenominator, int32_t outRateNumerator,
                             int32_t outRateDenominator, int32_t scaleWidth, int32_t scaleHeight,
                             int32_t windowX, int32_t windowY, int32_t outputWidth,
                             int32_t outputHeight, int32_t firstFrame, int32_t lastFrame,
                             uint32_t framesPerPalette, uint32_t paletteFirst,
                             uint32_t paletteColours, uint32_t alternationShift,
                             uint32_t systemColours, uint32_t pass24, const char* paletteFile,
                             const char* statusPrefix, MediaCallback callback);
void VEXA_WINAPI GFileClose(GFile* file);
void VEXA_WINAPI GFileReset(GFile* file);
/* 1 when a frame is in the output buffer; 0 when cancelled or when the
   palette picture could not be opened. */
uint8_t VEXA_WINAPI GFileGet(GFile* file, int32_t median, uint32_t soften, uint32_t levels,
                             int32_t brightness, float gamma, uint32_t darks);
void VEXA_WINAPI QELAVIInit(void);
void VEXA_WINAPI QELVICInit(void);
/* Builds a palette (768 bytes, red, green, blue, rewritten in place) from a
   run of the analysed input's frames; frame (or null) is the previous 8-bit
   output whose index use guides the slot order. Returns the frames used,
   0x10000 when the input ended, 0 when the host cancelled. */
uint32_t VEXA_WINAPI GFileBestPalette(GFile* file, uint8_t* palette, const uint8_t* frame,
                                      uint32_t width, uint32_t height, uint32_t pitch,
                                      int32_t leftOffset, int32_t topOffset, uint32_t rightBlank,
                                      uint32_t bottomBlank, int32_t median, uint32_t soften,
                                      uint32_t levels, int32_t brightness, float gamma,
                                      uint32_t darks);
/* Parses the graphics switches out of text (each one found is removed);
   every output pointer may be null to leave its switch in the text. The
   palette file buffer must be as long as the text. */
void VEXA_WINAPI GFileCommandLine(char* text, uint32_t* flags, int32_t* inRateNumerator,
                                  int32_t* inRateDenominator, int32_t* outRateNumerator,
                                  int32_t* outRateDenominator, int32_t* tilde, int32_t* colon,
                                  int32_t* openBrace, int32_t* brightness, float* gamma,
                                  int32_t* closeBrace, int32_t* scaleWidth, int32_t* scaleHeight,
                                  int32_t* windowX, int32_t* windowY, int32_t* outputWidth,
                                  int32_t* outputHeight, int32_t* firstFrame, int32_t* lastFrame,
                                  int32_t* framesPerPalette, int32_t* paletteFirst,
                                  int32_t* paletteColours, int32_t* dollar, uint8_t* d, uint8_t* t,
                                  char* paletteFile);

/* ---- Sound input ----
   SFileOpen's arguments, in order:
   - name: a WAV file, a raw PCM file (with rawFormat), a sound list or a
     numbered pattern, a Kavrin or Vexa movie (also inside a program), or
     whatever AVI, QuickTime or DirectShow media the system can decode;
   - rate, bits, channels: what SFileGet delivers; rate 0, bits other than 8
     or 16 and channels other than 1 or 2 take the source's;
   - start, end: the range: a value >= 0 is milliseconds; -n is frame n
     (1-based) of a source with frames, n milliseconds otherwise; end 0 is the
     end of the source;
   - track: a Kavrin movie's track number, 1-7 (0: the first track with
     sound); a Vexa movie's track id (the id the track was made with: 0 is an
     id like any other, not "the first"); an AVI's audio stream counted from
     0; QuickTime's n-th sound track (0 or 1: the first);
   - rawFormat: 0 for a file with a header; else the file is headerless PCM
     of rate (rawFormat >> 3) Hz, 16-bit when bit 1 is set (else 8-bit
     unsigned), stereo when bit 0 is set (so 11025 Hz 16-bit stereo is
     11025 * 8 + 3);
   - rawOffsetLow, rawOffsetHigh: where raw PCM starts in the file (64 bits);
   - callback: null, or where reports go. */
#pragma pack(push, 4)
typedef struct SFileRecord {
  /* Set by the open. */
  char name[1024];                        /* 0: the file as opened, with a default extension the
                                             open added */
  char kindText[1024];                    /* 1024: "Wave", "List", "Kavrin", "AVI", "QuickTime"
                                             or "DirectShow"; empty for a Vexa movie and for a
                                             Kavrin file opened with a track */
  uint32_t end;                           /* 2048: 1 once no more sound can be delivered (at the
                                             open when the range is empty); SFileReset rewinds it */
  uint32_t outRate, outBits, outChannels; /* 2052, 2056, 2060: what SFileGet delivers */
  uint32_t outBlock;                      /* 2064: bytes of one output sample frame */
  uint32_t outCounter;                    /* 2068: output sample frames delivered since the
                                             open: SFileReset does not clear it, as the rate
                                             conversion runs on across a rewind (a looped
                                             source joins without a click) */
  uint32_t srcRate, srcBits, srcChannels; /* 2072, 2076, 2080: the source's format */
  uint32_t srcBlock;                      /* 2084: bytes of one source sample frame */
  uint32_t srcCounter;                    /* 2088: source sample frames consumed since the
                                             open (SFileReset does not clear it either) */
  void* reserved1[3];
  uint32_t reserved2[3];
  int32_t reserved3[6];
  void* reserved4;
  uint64_t remaining; /* 2144: source bytes still to deliver */
  uint64_t total;     /* 2152: source bytes in the chosen range (from the open) */
  void* reserved5;
  uint64_t reserved6;
  intptr_t reserved7;
  void* reserved8[3];
  uint64_t reserved9;
  uint32_t reserved10;
  void* reserved11[2];
  char reserved12[1024];
  uint32_t reserved13[2];
  void* reserved14;
  uint32_t reserved15[3];
  void* reserved16;
  uint32_t reserved17;
  void* reserved18;
  int32_t reserved19;
  char reserved20[1024];
  int32_t reserved21[2];
  uint32_t reserved22[5];
} SFileRecord;
#pragma pack(pop)
#ifdef QELUTIL_OWN_RECORDS
typedef struct SFile SFile;
#else
typedef SFileRecord SFile;
#endif
SFile* VEXA_WINAPI SFileOpen(const char* name, uint32_t rate, uint32_t bits, uint32_t channels,
                             int32_t start, int32_t end, int32_t track, uint32_t rawFormat,
                             uint32_t rawOffsetLow, uint32_t rawOffsetHigh, MediaCallback callback);
/* Converted bytes, whole output blocks, never more than asked. */
uint32_t VEXA_WINAPI SFileGet(SFile* sfile, void* buffer, uint32_t bytes);
void VEXA_WINAPI SFileReset(SFile* sfile);
void VEXA_WINAPI SFileClose(SFile* sfile);
/* Reads /R /C /B /S /E /T /Y /D /K out of text; any pointer may be null. */
uint32_t VEXA_WINAPI SFileCommandLine(char* text, uint32_t* rate, uint32_t* bits,
                                      uint32_t* channels, int32_t* start, int32_t* end,
                                      int32_t* track, uint32_t* rawFormat, uint32_t* rawOffset);

/* ---- Compressed-sound writer ----
   Quality 0-99: Kavrin compression (0 lossless); 100-199: Vexa sound, DCT kind,
   level quality - 100; 200 and above: Vexa sound, real-DFT kind, level
   quality % 100 (Vexa sound only for 16-bit input of at least 16000 Hz). */
typedef struct CSFileRecord {
  void* reserved1[2];
  uint32_t reserved2[11];
  void* reserved3[5];
  /* The counters, 0 after the open; each CSFilePut sets the first two (0
     when it wrote no chunk) and adds them to the totals. */
  uint32_t chunkSoundBytes; /* 72: PCM bytes the last chunk stands for */
  uint32_t chunkBytes;      /* 76: bytes the last chunk took in the output
                               (0: nothing was written) */
  uint32_t totalSoundBytes; /* 80 */
  uint32_t totalChunkBytes; /* 84 */
} CSFileRecord;
#ifdef QELUTIL_OWN_RECORDS
typedef struct CSFile CSFile;
#else
typedef CSFileRecord CSFile;
#endif
CSFile* VEXA_WINAPI CSFileOpen(const char* name, uint32_t quality, uint32_t loopInput,
                               uint32_t repeat, uint32_t leadInMs, uint32_t durationMs,
                               uint32_t rate, uint32_t bits, uint32_t channels, int32_t start,
                               int32_t end, int32_t track, uint32_t rawFormat, uint32_t rawOffset,
                               MediaCallback callback);
void VEXA_WINAPI CSFileSetOutput(CSFile* csfile, QELFile* output);
/* Writes one chunk standing for up to bytes of PCM. */
void VEXA_WINAPI CSFilePut(CSFile* csfile, uint32_t bytes);
void VEXA_WINAPI CSFileClose(CSFile* csfile);
/* /L level (default 104) and /P, then the switches of SFileCommandLine. */
uint32_t VEXA_WINAPI CSFileCommandline(char* text, uint32_t* level, uint32_t* pSwitch,
                                       uint32_t* rate, uint32_t* bits, uint32_t* channels,
                                       int32_t* start, int32_t* end, int32_t* track,
                                       uint32_t* rawFormat, uint32_t* rawOffset);

/* ---- Flic reading and writing ----
   The reader decodes FLI and FLC animations into an 8-bit frame buffer of
   rows x pitch bytes (width and height rounded up to multiples of 4) with a
   768-byte palette of red, green, blue. */
typedef struct QELFlic QELFlic;
typedef struct QELOFlic QELOFlic;
/* ".flc", then ".fli" is tried when the name has no extension; null when the
   file is missing or no usable Flic. */
QELFlic* VEXA_WINAPI QELFlicOpen(const char* name);
/* 0 nothing read, 1 frame decoded, 2 frame decoded and the palette changed.
   After the last frame the next call gives frame 1 on a cleared buffer. */
uint32_t VEXA_WINAPI QELFlicGetNext(QELFlic* flic, uint8_t* buffer);
/* 0 failure, 1 reached, 2 reached and a palette changed on the way. */
uint32_t VEXA_WINAPI QELFlicGoto(QELFlic* flic, uint32_t frame, uint8_t* buffer);
uint8_t* VEXA_WINAPI QELFlicGetPalette(QELFlic* flic);
/* The open file's name (copied to destination when given); null when closed. */
const char* VEXA_WINAPI QELFlicGetName(QELFlic* flic, char* destination);
void VEXA_WINAPI QELFlicClose(QELFlic* flic);
/* An FLC file that loops. period: negative in 10-microsecond units, or
   positive in milliseconds. Odd widths and sides of 0 or above 8192 are
   refused (null). */
QELOFlic* VEXA_WINAPI QELOFlicCreate(const char* name, uint32_t width, uint32_t height,
                                     int32_t period);
/* pixels: height rows of width bytes; palette: 768 bytes or null for no
   change (the first frame needs one). 1 written, 0 no file or a write error. */
uint32_t VEXA_WINAPI QELOFlicPutNext(QELOFlic* flic, const uint8_t* pixels, const uint8_t* palette);
/* Writes the ring frame back to frame 1, patches the header and closes; the
   final file size, 0 when no file was open. */
uint32_t VEXA_WINAPI QELOFlicClose(QELOFlic* flic);

/* ---- QuickTime readers ----
   Pictures of a movie drawn frame by frame into a 32-bit picture (QTFile) and
   its sound as PCM (QTSFile); the records are laid out in
   src/media/quicktime/quicktime.h. Every open gives null when QuickTime is not
   installed. The callback gets (text, kind) with kind 4 for the warnings. */
typedef struct QTFile QTFile;
typedef struct QTSFile QTSFile;
QTFile* VEXA_WINAPI QTFileOpen(const char* name, uint32_t rateNumerator, uint32_t rateDenominator,
                               MediaCallback callback);
uint32_t VEXA_WINAPI QTFileGet(QTFile* file);
void VEXA_WINAPI QTFileGoto(QTFile* file, uint32_t frame);
void VEXA_WINAPI QTFileClose(QTFile* file);
QTSFile* VEXA_WINAPI QTSFileOpen(const char* name, uint32_t track, MediaCallback callback);
uint32_t VEXA_WINAPI QTSFileGet(QTSFile* file, void* buffer, uint32_t bytes);
void VEXA_WINAPI QTSFileGoto(QTSFile* file, uint32_t milliseconds);
void VEXA_WINAPI QTSFileClose(QTSFile* file);
void VEXA_WINAPI QELQTShutdown(void);

/* ---- Output writer ----
   Writes Flic files, AVI files (video through a compressor the user picks,
   and PCM sound) or numbered still images, chosen by the output name's
   extension. The host reads the record's fields directly. */

/* The media callback of every reader and writer: (text, kind); kinds 0
   progress, 1 information, 2 error, 3 overwrite refused (text null),
   4 warning. The writer ignores its result. */

/* Output kinds: 0 Flic, 1-15 stills, 16 and above AVI. */
#define OGFileKindFlic 0
#define OGFileKindBmp 1
#define OGFileKindJpg 2
#define OGFileKindTga 3
#define OGFileKindTif 4
#define OGFileKindPcx 5
#define OGFileKindGif 6
#define OGFileKindPng 7
#define OGFileKindAvi 128

/* OGFileCreate flags. */
#define OGFileReplaceExisting 2 /* replace an existing output without asking */
#define OGFileAskWithBox 1      /* ask with a message box; no unsupported-type message */

typedef struct OGFile {
  char name[1024];      /* output path, or the numbered-name pattern of stills */
  char firstFile[1024]; /* name and extension of the first still written */
  char shownName[1024]; /* output path, or "first to latest" of stills */
  uint32_t input32;     /* 1: frames are 32-bit pixels; 0: 8-bit indices */
  uint32_t width;
  uint32_t height;
  uint32_t frames; /* frame count announced at create */
  uint32_t rateNumerator;
  uint32_t rateDenominator;
  uint32_t inputPitch; /* between input rows, in pixels */
  uint32_t frameCounter;
  uint32_t outputKind;
  uint32_t outputBits; /* 8 or 24 */
  uint64_t bytesWritten;
  uint32_t writeError; /* 1 after any failed write; never cleared */
  uint32_t aviReady;
  MediaCallback callback;
  void* flic;
  QELImage* image; /* points at imageDescriptor */
  int32_t imagePitch;
  uint8_t* imageFirstRow;
  void* aviFile;
  void* videoStream;
  void* plainVideoStream;
  int32_t dibPitch;
  uint8_t* dibFirstRow;
  uint8_t* dibPalette;
  uint8_t* dib; /* BITMAPINFOHEADER, palette (8-bit) and bits */
  void* soundStream;
  uint32_t soundExpected;
  uint32_t soundStillExpected;
  uint32_t soundWritten;
  uint32_t soundPuts;
  uint32_t soundLead;
  uint32_t soundPosition;
  uint8_t soundFormat[18]; /* WAVEFORMATEX */
  uint8_t reserved[2];
  uint32_t jpegQuality;
  QELImage imageDescriptor;
} OGFile;

/* depth: any of bits 0-2 set means 8-bit input and output, else 32-bit input
   (B, G, R, unused) and 24-bit output. The parent window owns the AVI
   compression dialog. Null on failure (reported through the callback). */
OGFile* VEXA_WINAPI OGFileCreate(void* parent, const char* path, uint32_t frames,
                                 uint32_t rateNumerator, uint32_t rateDenominator, uint32_t width,
                                 uint32_t height, uint32_t inputPitch, MediaCallback callback,
                                 uint32_t flags, uint32_t depth);
/* pixels: height rows, top first, inputPitch pixels apart; palette: 256 x
   red, green, blue (8-bit input; null keeps the last one). */
void VEXA_WINAPI OGFilePut(OGFile* writer, const void* pixels, const uint8_t* palette);
/* Bytes of sound the writer wants now (AVI only, else 0); the first call
   creates the sound track in this format. */
uint32_t VEXA_WINAPI OGFilePutSoundAmount(OGFile* writer, uint32_t rate, uint32_t bits,
                                          uint32_t channels);
/* One call a video frame (also with 0 bytes); the bytes the track took. */
uint32_t VEXA_WINAPI OGFilePutSound(OGFile* writer, const void* sound, uint32_t bytes);
/* Closes and frees the writer; the output's size in bytes. */
uint64_t VEXA_WINAPI OGFileClose(OGFile* writer);

#ifdef __cplusplus
}
#endif

#endif
