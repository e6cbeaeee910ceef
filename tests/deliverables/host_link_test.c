/* A host program as a user writes one: plain C, both public headers as
   shipped, linked against the import libraries of vexamake.dll and
   qelutil.dll (not the static libraries), calling into each DLL. The table
   host_link_exports (written by the build from the DLL's export list) holds
   the address of every export, so each one must link as the headers declare
   it. Exits 0 when every check holds. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "qelutil.h"
#include "vexamake.h"

typedef void (*AnyFunction)(void);
extern const AnyFunction host_link_exports[];
extern const unsigned host_link_export_count;
extern const char host_link_dll[];

static int failures = 0;

static void Check(int ok, const char* what) {
  printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) failures++;
}

/* The host's progress callback, in the exports' calling convention. */
static int32_t reported_kind = 0;
static char reported_text[128] = "";
static int32_t VEXA_WINAPI OnProgress(int32_t kind, void* record, const char* text) {
  (void)record;
  reported_kind = kind;
  snprintf(reported_text, sizeof reported_text, "%s", text ? text : "");
  return 0;
}

int main(void) {
  unsigned i, linked = 0;
  for (i = 0; i < host_link_export_count; i++) linked += host_link_exports[i] != NULL;
  printf("%s: %u of %u exports linked\n", host_link_dll, linked, host_link_export_count);
  Check(host_link_export_count > 0 && linked == host_link_export_count, "every export links");

  /* qelutil.dll: stdcall with a 64-bit argument, and a switch line. */
  {
    char text[32];
    char line[] = "a /N12abc b";
    Check(strcmp(CommaNum(text, UINT64_C(18446744073709551615)), "18,446,744,073,709,551,615") == 0,
          "CommaNum takes a 64-bit value");
    Check(GetSwitchNum(line, 'N', -7) == 12 && strcmp(line, "a abc b") == 0,
          "GetSwitchNum reads and removes its switch");
  }

  /* vexamake.dll: the one caller-cleans export, and the re-muxer reporting
     through the host's callback. */
  {
    const uint32_t before = VexaMakeSetMaxCPUs(2);
    Check(VexaMakeSetMaxCPUs(before) == 2, "VexaMakeSetMaxCPUs returns the count in force");
    VexaTrackDescriptor removal;
    memset(&removal, 0, sizeof removal);
    removal.id = 1; /* no reader: the track would be removed */
    remove("host_link_missing.vxa");
    Check(VexaMix("host_link_missing.vxa", "host_link_out.vxa", 0, 0, 0, 0, 1, &removal,
                  OnProgress) == 0,
          "VexaMix of a missing file writes nothing");
    printf("VexaMix reported kind %d: %s\n", (int)reported_kind, reported_text);
    Check(reported_kind == 2 && strcmp(reported_text, "Couldn't open input Vexa file.") == 0,
          "VexaMix reports through the host's callback");
    remove("host_link_out.vxa");
  }

  /* Names both DLLs export: the import library named first provides them. */
  {
    const uint32_t first = QELTimerRead();
    Check(QELTimerRead() >= first, "QELTimerRead runs forward");
    Check((VexaControlPlatformFeatures(0, 0) & 0x80000000u) != 0,
          "VexaControlPlatformFeatures has run detection");
  }

  printf("%s\n", failures ? "host link: FAILED" : "host link: all checks passed");
  return failures ? 1 : 0;
}
