// What the compressor does with files, behind one replaceable table.
#include "encoder/make/internal.h"

namespace {

QELFile* CreateShared(const char* name) {
  return vexa::qelfile::QELFileCreateTemporary(name, kVexaMakeFileBuffer, true);
}
uint32_t Erase(const char* name) {
  return QELFileErase(name);
}
uint32_t Rename(const char* newName, const char* existing) {
  return QELFileRename(newName, existing);
}

// Frame offsets are 32-bit words with bit 0 taken by the key mark: a frame must
// end at or below the last multiple of 4 that fits.
const VexaMakeFileLayer kSystemFiles = {CreateShared, Erase, Rename, 0xFFFFFFFCu};
const VexaMakeFileLayer* g_files = &kSystemFiles;

}  // namespace

const VexaMakeFileLayer& VexaMakeFiles() {
  return *g_files;
}

void VexaMakeSetFileLayer(const VexaMakeFileLayer* layer) {
  g_files = layer ? layer : &kSystemFiles;
}
