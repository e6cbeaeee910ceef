/* The public headers compile for a host that predefines either calling-
   convention macro, both or neither, and each macro the host leaves out gets
   the platform's expansion (the build fails if a header cannot compile so). */
#include "host_macros.h"

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void Expect(const char* host, const char* macro, const char* got, const char* want) {
  int ok = strcmp(got, want) == 0;
  printf("%s: %s, %s is \"%s\"\n", ok ? "ok" : "FAILED", host, macro, got);
  if (!ok) failures++;
}

int main(void) {
  const char* stdcall = HOST_MACRO_TEXT(HOST_STDCALL);
  const char* cdecl_ = HOST_MACRO_TEXT(HOST_CDECL);
  struct {
    const char* host;
    HostMacros m;
  } hosts[] = {{"no macro predefined", HostMacrosNone()},
               {"VEXA_WINAPI predefined", HostMacrosWinapi()},
               {"VEXA_CDECL predefined", HostMacrosCdecl()},
               {"both predefined", HostMacrosBoth()}};
  for (unsigned i = 0; i < sizeof hosts / sizeof hosts[0]; i++) {
    Expect(hosts[i].host, "VEXA_WINAPI", hosts[i].m.winapi, stdcall);
    Expect(hosts[i].host, "VEXA_CDECL", hosts[i].m.cdecl_, cdecl_);
  }
  return failures ? 1 : 0;
}
