// Calling convention of every export and host callback: stdcall on i686
// Windows, the platform default elsewhere.
#pragma once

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
#define VEXA_EXTERN_C extern "C"
#else
#define VEXA_EXTERN_C
#endif
