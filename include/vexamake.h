/* vexamake: the Vexa encoder library. Exports for host programs. */
#ifndef VEXAMAKE_H
#define VEXAMAKE_H

#include <stdint.h>

#ifndef VEXA_WINAPI
#if defined(_WIN32) && defined(__i386__)
#define VEXA_WINAPI __stdcall
#define VEXA_CDECL __cdecl
#else
#define VEXA_WINAPI
#define VEXA_CDECL
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Milliseconds since the first call (the first call returns 0). */
uint32_t VEXA_WINAPI QELTimerRead(void);

/* Edits the enabled processor-feature word and returns it: bit 0 MMX,
   bit 1 3DNow!, bit 2 SSE, bit 3 SSE2, bit 31 detection has run. */
uint32_t VEXA_WINAPI VexaControlPlatformFeatures(uint32_t enable, uint32_t disable);

#ifdef __cplusplus
}
#endif

#endif
