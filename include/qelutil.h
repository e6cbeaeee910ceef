/* qelutil: the utility and media library. Exports for host programs. */
#ifndef QELUTIL_H
#define QELUTIL_H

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

/* 32-byte aligned memory from the library's private heap; a size of 0 or
   0xFFFFFFFF gives null. Free with utilfree (null is ignored). */
void* VEXA_WINAPI utilmalloc(uint32_t size);
void VEXA_WINAPI utilfree(void* block);

/* Milliseconds since the first call (the first call returns 0). */
uint32_t VEXA_WINAPI QELTimerRead(void);

/* Edits the enabled processor-feature word and returns it. */
uint32_t VEXA_WINAPI VexaControlPlatformFeatures(uint32_t enable, uint32_t disable);

#ifdef __cplusplus
}
#endif

#endif
