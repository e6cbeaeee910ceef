// First form: no media graph, every open gives null.
#include "media/directshow/directshow.h"

DSFile* DSFileOpen(const char*) { return nullptr; }
uint32_t DSFileGet(DSFile*) { return 0; }
void DSFileClose(DSFile*) {}
DSSFile* DSSFileOpen(const char*, uint32_t) { return nullptr; }
uint32_t DSSFileGet(DSSFile*, void*, uint32_t) { return 0; }
void DSSFileReset(DSSFile*) {}
void DSSFileClose(DSSFile*) {}
