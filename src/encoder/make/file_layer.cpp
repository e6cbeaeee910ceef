// What the compressor does with files, behind one replaceable table.
#include "encoder/make/internal.h"
#include "platform/file_output.h"

namespace {

QELFile* CreateShared(const char* name, const char* output) {
  return vexa::qelfile::QELFileCreateTemporary(name, kVexaMakeFileBuffer, true, output);
}
uint32_t Erase(const char* name) {
  return QELFileErase(name);
}
uint32_t Replace(const char* output, const char* temporary) {
  return plat::FileReplace(temporary, output) ? 0 : 2;
}

// Frame offsets are 32-bit words with bit 0 taken by the key mark: a frame must
// end at or below the last multiple of 4 that fits.
const VexaMakeFileLayer kSystemFiles = {CreateShared, Erase, Replace, 0xFFFFFFFCu};
const VexaMakeFileLayer* g_files = &kSystemFiles;

}  // namespace

const VexaMakeFileLayer& VexaMakeFiles() {
  return *g_files;
}

void VexaMakeSetFileLayer(const VexaMakeFileLayer* layer) {
  g_files = layer ? layer : &kSystemFiles;
}
