/* What a host's translation unit saw of the calling-convention macros once
   both public headers were included, as text. */
#ifndef HOST_MACROS_H
#define HOST_MACROS_H

typedef struct HostMacros {
  const char* winapi;
  const char* cdecl_;
} HostMacros;

#define HOST_MACRO_TEXT(x) HOST_MACRO_TEXT2(x)
#define HOST_MACRO_TEXT2(x) #x

/* The platform's own expansions, which a host that predefines a macro writes. */
#if defined(_WIN32) && defined(__i386__)
#define HOST_STDCALL __stdcall
#define HOST_CDECL __cdecl
#else
#define HOST_STDCALL
#define HOST_CDECL
#endif

HostMacros HostMacrosNone(void);
HostMacros HostMacrosWinapi(void);
HostMacros HostMacrosCdecl(void);
HostMacros HostMacrosBoth(void);

#endif
