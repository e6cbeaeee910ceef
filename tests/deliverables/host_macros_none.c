#include "host_macros.h"
/* A host that defines neither macro. */
#include "qelutil.h"
#include "vexamake.h"

HostMacros HostMacrosNone(void) {
  HostMacros m = {HOST_MACRO_TEXT(VEXA_WINAPI), HOST_MACRO_TEXT(VEXA_CDECL)};
  return m;
}
