#include "host_macros.h"
/* A host that defines VEXA_WINAPI itself, not VEXA_CDECL. */
#define VEXA_WINAPI HOST_STDCALL
#include "qelutil.h"
#include "vexamake.h"

HostMacros HostMacrosWinapi(void) {
  HostMacros m = {HOST_MACRO_TEXT(VEXA_WINAPI), HOST_MACRO_TEXT(VEXA_CDECL)};
  return m;
}
