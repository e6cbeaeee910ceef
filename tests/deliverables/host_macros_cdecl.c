#include "host_macros.h"
/* A host that defines VEXA_CDECL itself, not VEXA_WINAPI. */
#define VEXA_CDECL HOST_CDECL
#include "qelutil.h"
#include "vexamake.h"

HostMacros HostMacrosCdecl(void) {
  HostMacros m = {HOST_MACRO_TEXT(VEXA_WINAPI), HOST_MACRO_TEXT(VEXA_CDECL)};
  return m;
}
