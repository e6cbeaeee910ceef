// Arbitrary bytes as a list file: the walk over its lines, patterns, repeats
// and the rewind, for a bounded number of entries; and the same bytes as a
// name given to the open (a pattern without a list file).
#include <cstring>

#include "gfile_formats_fuzz_common.h"
#include "media/list/list.h"

namespace {

struct State {
  char pattern[1024] = {};
  uint32_t next = 0, end = 0, reverse = 0, openEnded = 0;
  int32_t repeat = 0, repeatStart = 0, repeatEnd = 0;
  char repeatEntry[1024] = {};
};

void Walk(QELFile* list, const char* name) {
  State s;
  vexa::media::GFileListWalk w{list,          name,           s.pattern,    &s.next,
                               &s.end,        &s.reverse,     &s.openEnded, &s.repeat,
                               s.repeatEntry, &s.repeatStart, &s.repeatEnd};
  char entry[1024];
  int32_t first, last;
  for (int i = 0; i < 300; ++i) vexa::media::GFileListNext(w, entry, &first, &last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = fuzzfile::TempName("list") + ".lst";
  if (!fuzzfile::Write(name, data, size)) return 0;
  if (QELFile* f = QELFileOpen(4096, name.c_str(), QELFileModeRead)) {
    Walk(f, name.c_str());
    QELFileClose(f);
  }
  char text[1100];
  size_t n = size < 1099 ? size : 1099;
  std::memcpy(text, data, n);
  text[n] = 0;
  Walk(nullptr, text);
  std::remove(name.c_str());
  return 0;
}
