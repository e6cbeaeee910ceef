// The SSE2 forward DCT and quantiser. Placeholder until the vector form is in.
#include "encoder/video/fdct.h"

const VexaFdctFunctions* const VexaFdctSse2 = nullptr;
