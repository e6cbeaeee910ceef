// The list and sequence walk: list-file lines with their /S /E /L switches,
// comments, numbered patterns (counting up or down), repeats and the rewind
// at the end of the list.
#include <cstdlib>
#include <cstring>

#include "media/list/list.h"

namespace vexa::media {
namespace {

// Reads a decimal number at p (no digits: fallback); *end gets the first byte
// after it. Values are held below 2^32 - 2 so that "last + 1" fits.
uint32_t ReadNumber(const char* p, const char** end, uint32_t fallback) {
  if (*p < '0' || *p > '9') {
    *end = p;
    return fallback;
  }
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    if (v > 0xFFFFFFFDull) v = 0xFFFFFFFDull;
  }
  *end = p;
  return static_cast<uint32_t>(v);
}

uint32_t ClampNumber(int64_t v) {
  if (v < 0) return 0;
  if (v > 0xFFFFFFFDll) return 0xFFFFFFFDu;
  return static_cast<uint32_t>(v);
}

// Delivers the sequence's next number, or ends the sequence (0).
uint32_t SequenceStep(const GFileListWalk& w, char* name, int32_t* first, int32_t* last) {
  while (*w.sequenceNext < *w.sequenceEnd) {
    uint32_t index = (*w.sequenceNext)++;
    uint32_t number = *w.sequenceReverse ? *w.sequenceReverse - index : index;
    if (!GFileListName(name, w.pattern, number)) break;
    if (w.openEnded && *w.openEnded && !GFileExists(name)) break;
    *first = 0;
    *last = 0;
    return 1;
  }
  // Ended: nothing more of it, but sequenceEnd stays set to tell that it ran.
  *w.sequenceNext = *w.sequenceEnd;
  if (w.openEnded) *w.openEnded = 0;
  name[0] = 0;
  return 0;
}

// Starts an entry from a text without switches: a plain name is delivered as
// it is; a text with '?' starts a sequence over S..E (see the list format).
// Returns 1 with a name, 0 when the entry yields nothing.
uint32_t StartEntry(const GFileListWalk& w, const char* text, int32_t s, int32_t e, char* name,
                    int32_t* first, int32_t* last) {
  const char* mark = std::strchr(text, '?');
  if (!mark) {
    std::strcpy(name, text);
    *first = s;
    *last = e;
    return 1;
  }
  const char* star = std::strchr(mark, '*');
  size_t length = star ? static_cast<size_t>(star - text) : std::strlen(text);
  if (length > kGFileNameMax) return 0;
  std::memcpy(w.pattern, text, length);
  w.pattern[length] = 0;
  uint32_t c = 1;
  bool bounded = false;
  uint32_t d = 0;
  if (star) {
    const char* p;
    c = ReadNumber(star + 1, &p, 1);
    if (*p == '-') {
      const char* q;
      d = ReadNumber(p + 1, &q, 0);
      bounded = q != p + 1;
    }
  }
  uint32_t from = ClampNumber(int64_t{s} + c - 1);
  uint32_t to = ClampNumber(int64_t{e} + c - 1);
  if (bounded && d < to) to = d;
  if (bounded && to < from) {
    // Counting down from `from` to `to`: the walk counts up over to..from and
    // delivers (from + to) - index.
    *w.sequenceNext = to;
    *w.sequenceEnd = from + 1;
    *w.sequenceReverse = from + to;
  } else {
    *w.sequenceNext = from;
    *w.sequenceEnd = to + 1;
    *w.sequenceReverse = 0;
    if (to < from) *w.sequenceEnd = from;  // an empty range
  }
  if (w.openEnded) *w.openEnded = bounded ? 0 : 1;
  return SequenceStep(w, name, first, last);
}

bool SequenceRunning(const GFileListWalk& w) {
  return *w.sequenceNext < *w.sequenceEnd;
}

}  // namespace

uint32_t GFileListNext(const GFileListWalk& w, char* name, int32_t* first, int32_t* last) {
  name[0] = 0;
  *first = 0;
  *last = 0;
  if (SequenceRunning(w) && SequenceStep(w, name, first, last)) return 1;
  if (!w.listFile) {
    // The name alone: a pattern runs once, then the walk is at its end once.
    if (*w.sequenceEnd != 0) {
      *w.sequenceEnd = *w.sequenceNext = 0;
      return 0;
    }
    if (!w.name || std::strlen(w.name) > kGFileNameMax) return 0;
    if (!std::strchr(w.name, '?')) return 0;
    if (StartEntry(w, w.name, 1, kGFileListLastDefault, name, first, last)) return 1;
    *w.sequenceEnd = *w.sequenceNext = 0;
    return 0;
  }
  for (;;) {
    if (*w.repeat > 0) {
      --*w.repeat;
      if (StartEntry(w, w.repeatEntry, *w.repeatStart, *w.repeatEnd, name, first, last)) return 1;
      *w.repeat = 0;  // an entry that yields nothing yields nothing again
      continue;
    }
    char line[1024];
    QELFileGetLine(w.listFile, line, sizeof line);
    if (line[0] == 0 && QELFileAtEnd(w.listFile)) {
      QELFileSetPos(w.listFile, 0);
      *w.sequenceNext = *w.sequenceEnd = *w.sequenceReverse = 0;
      name[0] = 0;
      return 0;
    }
    int32_t s = GetSwitchNum(line, 'S', 1);
    int32_t e = GetSwitchNum(line, 'E', kGFileListLastDefault);
    int32_t l = GetSwitchNum(line, 'L', 0);
    Trim(line);
    if (line[0] == '#' || line[0] == 0) continue;
    if (l > 1) {
      std::strcpy(w.repeatEntry, line);
      *w.repeat = l - 1;
      *w.repeatStart = s;
      *w.repeatEnd = e;
    }
    if (StartEntry(w, line, s, e, name, first, last)) return 1;
    *w.repeat = 0;
  }
}

}  // namespace vexa::media
