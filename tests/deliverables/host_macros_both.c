#include "host_macros.h"
/* A host that defines both macros itself. */
#define VEXA_WINAPI HOST_STDCALL
#define VEXA_CDECL HOST_CDECL
#include "qelutil.h"
#include "vexamake.h"

HostMacros HostMacrosBoth(void) {
  HostMacros m = {HOST_MACRO_TEXT(VEXA_WINAPI), HOST_MACRO_TEXT(VEXA_CDECL)};
  return m;
}
