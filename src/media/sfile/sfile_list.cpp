// Lists and numbered sequences of the sound input: the entry walk
// (SFileListNext) and reading across entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "media/list/list_work.h"
#include "media/sfile/list_name.h"
#include "media/sfile/sfile.h"
#include "utility/qel_file/qel_file.h"

namespace vexa::sfile {
namespace {

void Deliver(char* out, size_t size, const char* text, int32_t* start, int32_t* end, int32_t s,
             int32_t e) {
  CopyText(out, text, size);
  *start = s;
  *end = e;
}

// Starts a sequence from a line holding a '?' run; the '*' ends the name.
void StartSequence(SFile* s, char* line) {
  char* q = std::strchr(line, '?');
  while (*q == '?') ++q;
  uint32_t first = 0, last = 0;
  if (char* star = std::strchr(q, '*')) {
    *star = 0;
    char* p = star + 1;
    first = last = static_cast<uint32_t>(std::strtoul(p, &p, 10));
    if (*p == '-') last = static_cast<uint32_t>(std::strtoul(p + 1, nullptr, 10));
  }
  CopyText(s->sequencePattern, line, sizeof s->sequencePattern);
  s->sequenceNext = first;
  // A run without a range, or one that ends at 0, names one entry.
  s->sequenceEnd = last ? last + 1 : first + 1;
}

// A list that would open more entries than one call may: it ends here.
uint32_t TooLong(SFile* s) {
  vexa::media::Report(s->callback, kTextListTooLong, vexa::media::kReportError);
  s->end = 1;
  return 0;
}

}  // namespace

void ListNext(SFile* s, char* out, size_t size, int32_t* start, int32_t* end) {
  if (s->repeatCount-- > 0) {
    Deliver(out, size, s->repeatLine, start, end, s->repeatStart, s->repeatEnd);
    return;
  }
  s->repeatCount = 0;
  if (s->sequenceNext < s->sequenceEnd) {
    SequenceName(out, size, s->sequencePattern, s->sequenceNext++);
    *start = *end = 0;
    return;
  }
  char line[kSFileTextBytes];
  for (;;) {
    if (s->listFile) {
      if (QELFileAtEnd(s->listFile)) {
        QELFileSetPos(s->listFile, 0);
        Deliver(out, size, "", start, end, 0, 0);
        return;
      }
      QELFileGetLine(s->listFile, line, sizeof line);
    } else {
      CopyText(line, s->name, sizeof line);
    }
    const int32_t first = GetSwitchNum(line, 'S', 0);
    const int32_t last = GetSwitchNum(line, 'E', 0);
    const int32_t repeat = GetSwitchNum(line, 'L', 0);
    Trim(line);
    if (line[0] == '#') line[0] = 0;
    if (std::strchr(line, '?')) {
      const uint32_t oldEnd = s->sequenceEnd;
      StartSequence(s, line);
      if (!s->listFile && oldEnd != 0) {  // the name's own sequence has run
        Deliver(out, size, "", start, end, 0, 0);
        return;
      }
      SequenceName(out, size, s->sequencePattern, s->sequenceNext++);
      *start = *end = 0;
      return;
    }
    if (!line[0]) {
      if (s->listFile) continue;
      Deliver(out, size, "", start, end, 0, 0);
      return;
    }
    if (repeat > 1) {
      CopyText(s->repeatLine, line, sizeof s->repeatLine);
      s->repeatStart = first;
      s->repeatEnd = last;
      s->repeatCount = repeat - 1;
    }
    Deliver(out, size, line, start, end, first, last);
    return;
  }
}

uint32_t ListGet(SFile* s, uint8_t* buffer, uint32_t bytes) {
  if (s->end) return 0;
  uint64_t n = bytes / s->outBlock * s->outBlock;
  if (n > s->remaining) n = s->remaining;
  char name[kSFileTextBytes];
  const uint64_t listBytesPerSecond = static_cast<uint64_t>(s->outRate) * s->outBlock;
  for (;;) {
    // An entry that broke part-way (it has said where) ends the list, as
    // the graphics input's list ends there.
    if (s->child && s->child->end && s->child->broken) {
      if (!s->broken) ReportBreak(s->callback, s->child);  // the entry has no callback
      s->broken = s->child->broken;
      s->brokenFrame = s->child->brokenFrame;
      s->end = 1;
      return 0;
    }
    if (s->child && s->child->end) {
      SFileClose(s->child);
      s->child = nullptr;
    }
    while (!s->child) {
      int32_t first = 0, last = 0;
      ListNext(s, name, sizeof name, &first, &last);
      if (!name[0]) {
        s->end = 1;
        return 0;
      }
      if (!vexa::media::ListTakeOpen(name)) return TooLong(s);
      s->child = OpenEntry(s, name, -first, -last);
      // An entry missing for want of memory ends the list short, reported.
      if (!s->child && EntryShortOfMemory(s)) {
        s->end = 1;
        return 0;
      }
      if (!s->child && !vexa::media::ListTakeFailedOpen()) return TooLong(s);
      if (!s->child || !s->skip) continue;
      SFile* e = s->child;
      const uint64_t den = static_cast<uint64_t>(e->srcBlock) * e->srcRate;
      const uint64_t length =
          den ? vexa::media::ListMulDiv(e->total, listBytesPerSecond, den, ~0ull) : 0;
      if (length <= s->skip) {
        s->skip -= length;
        // The repeats of this line that the skip covers go by arithmetic.
        if (s->repeatCount > 0) {
          uint64_t passes = length ? s->skip / length : ~0ull;
          if (passes > static_cast<uint32_t>(s->repeatCount))
            passes = static_cast<uint32_t>(s->repeatCount);
          s->skip -= passes * length;
          s->repeatCount -= static_cast<int32_t>(passes);
        }
        SFileClose(e);
        s->child = nullptr;
        continue;
      }
      // The rest of the skip becomes a start in milliseconds within the entry.
      const int64_t t = static_cast<int64_t>(
          vexa::media::ListMulDiv(s->skip, 1000, listBytesPerSecond, INT32_MAX));
      s->skip = 0;
      SFileClose(e);
      int64_t start = first ? -(int64_t{first} + t) : t;
      if (start < INT32_MIN) start = INT32_MIN;
      s->child = OpenEntry(s, name, static_cast<int32_t>(start), -last);
      if (!s->child && EntryShortOfMemory(s)) {
        s->end = 1;
        return 0;
      }
    }
    const uint32_t got = SFileGet(s->child, buffer, static_cast<uint32_t>(n));
    // An entry that ends on a boundary gives nothing: go on with the next one.
    if (got == 0 && s->child->end && n != 0) continue;
    s->remaining -= got < s->remaining ? got : s->remaining;
    if (s->remaining == 0) s->end = 1;
    return got;
  }
}

}  // namespace vexa::sfile

using namespace vexa::sfile;

VEXA_EXTERN_C void VEXA_WINAPI SFileListNext(SFile* s, char* name, int32_t* start, int32_t* end) {
  int32_t a = 0, b = 0;
  if (!s || !name) return;
  ListNext(s, name, kSFileTextBytes, start ? start : &a, end ? end : &b);
}
