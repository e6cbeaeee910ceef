// The selector list of the player's build: every pixel format.
#include "decoder/convert/select.h"

const VexaConverterSelector kVexaConverterSelectors[] = {
    VexaSelectRgb32AlphaSse2, VexaSelectRgbSse2,
    VexaSelectRgb16AlphaSse2, VexaSelectRgb16Sse2,
    VexaSelectYuv422Sse2,     VexaSelectPalette8Sse2,
    VexaSelectRgb32Alpha,     VexaSelectRgb,
    VexaSelectRgb16Alpha,     VexaSelectRgb16,
    VexaSelectYuv422,         VexaSelectYuv420,
    VexaSelectPalette8,       nullptr};
