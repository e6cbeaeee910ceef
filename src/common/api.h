// Calling convention of every export and host callback (the public
// vexa_api.h), and the C linkage of the exports' definitions.
#pragma once

#include "vexa_api.h"

#ifdef __cplusplus
#define VEXA_EXTERN_C extern "C"
#else
#define VEXA_EXTERN_C
#endif
