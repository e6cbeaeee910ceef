// LogString: appends a text to a named file, creating the file when needed.
#include <cstring>

#include "common/api.h"
#include "qelutil.h"

VEXA_EXTERN_C void VEXA_WINAPI LogString(const char* name, const char* text) {
  if (!name || !text) return;
  QELFile* f = QELFileOpen(1024, name, QELFileModeReadWrite);
  if (f)
    QELFileSetPos(f, QELFileSize(f));
  else
    f = QELFileCreate(1024, name);
  if (!f) return;
  QELFilePut(f, text, static_cast<uint32_t>(std::strlen(text)));
  QELFileClose(f);
}
