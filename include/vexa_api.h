/* vexa_api.h: the calling convention of every export of the Vexa libraries and
   of every host callback: stdcall on i686 Windows, the platform default
   elsewhere. Included by vexamake.h and qelutil.h; a host may define
   VEXA_WINAPI or VEXA_CDECL (or both) itself before including them. */
#ifndef VEXA_API_H
#define VEXA_API_H

#ifndef VEXA_WINAPI
#if defined(_WIN32) && defined(__i386__)
#define VEXA_WINAPI __stdcall
#else
#define VEXA_WINAPI
#endif
#endif

#ifndef VEXA_CDECL
#if defined(_WIN32) && defined(__i386__)
#define VEXA_CDECL __cdecl
#else
#define VEXA_CDECL
#endif
#endif

#endif
