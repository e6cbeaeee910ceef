// Numbered names for the sound input's sequences: the graphics input's
// digit insertion.
#include "media/sfile/list_name.h"

#include "media/list/list.h"
#include "media/sfile/sfile.h"

namespace vexa::sfile {

void SequenceName(char* out, size_t size, const char* pattern, uint32_t number) {
  char name[kSFileTextBytes];
  if (!vexa::media::GFileListName(name, pattern, number)) name[0] = 0;
  CopyText(out, name, size);
}

}  // namespace vexa::sfile
