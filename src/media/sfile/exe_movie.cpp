// The movie appended to an executable: the marker of its string table.
#include "media/exe_offset/exe_offset.h"
#include "media/sfile/media_sources.h"

namespace vexa::sfile {

bool ExecutableMovieOffset(const char* name, uint32_t* offset) {
  return vexa::media::ExeOffsetString(name, offset) != 0;
}

}  // namespace vexa::sfile
