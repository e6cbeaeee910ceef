// List files and numbered sequences: the walk that yields one input name at a
// time, the digit insertion into a '?' run, and two small helpers that the
// graphics and sound inputs share.
#pragma once
#include <cstdint>

#include "qelutil.h"

namespace vexa::media {

// Names, list lines and patterns are at most this many characters.
constexpr uint32_t kGFileNameMax = 1023;
// The default last frame of a list line ('E' not given).
constexpr int32_t kGFileListLastDefault = 1073741823;

// Where a walk keeps its state: fields of the record that owns the walk
// (the graphics input's or the sound input's). Every pointer must be set
// except listFile (null: the walk is of `name` alone) and openEnded (null:
// sequences without a last number are never checked for missing files).
struct GFileListWalk {
  QELFile* listFile;          // the list file, or null
  const char* name;           // the name given to the open (a pattern or not)
  char* pattern;              // 1024 bytes: the running sequence's pattern
  uint32_t* sequenceNext;     // next number (counting up; see sequenceReverse)
  uint32_t* sequenceEnd;      // one past the last; 0 when no sequence ran
  uint32_t* sequenceReverse;  // first + last when counting down, else 0
  uint32_t* openEnded;        // 1 while a sequence without a last number runs
  int32_t* repeat;            // repetitions left of the current list line
  char* repeatEntry;          // 1024 bytes: that line (switches removed)
  int32_t* repeatStart;       // its first and last frame
  int32_t* repeatEnd;
};

// The next input of the walk into name (1024 bytes) with the first and last
// frame of that entry (0 and 0 for a sequence member: the whole file).
// Returns 1, or 0 with an empty name at the end of the list: a list file is
// then rewound, and the next call starts over. A sequence without a last
// number ends at its first missing file.
uint32_t GFileListNext(const GFileListWalk& walk, char* name, int32_t* first, int32_t* last);

// Puts number into the '?' characters of pattern, least significant digit
// into the rightmost '?', with leading zeros; digits beyond the count of '?'
// go in front of the leftmost one. Returns 1, or 0 (out empty) when the
// result would pass kGFileNameMax characters. out holds 1024 bytes.
uint32_t GFileListName(char* out, const char* pattern, uint32_t number);

// 1 when the name opens for reading (a directory does not), else 0.
uint32_t GFileExists(const char* name);

// The rate of a frame period: p below 0 is in units of 10 microseconds
// (100000 / -p), else milliseconds (1000 / p). Returns 0 for a period of 0,
// which has no rate; the pair is not reduced.
uint32_t GFileRateFromPeriod(int32_t period, uint32_t* numerator, uint32_t* denominator);

}  // namespace vexa::media
