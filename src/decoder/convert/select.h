// Choosing the converter set of a copy: the selectors, their list, and the
// writers of the scale modes.
#pragma once
#include <cstdint>

#include "decoder/convert/rows.h"

// Accepts (non-zero) and installs its converter set, or declines (0).
using VexaConverterSelector = int (*)(VexaConverterState& st, uint32_t flags, bool hasAlpha);

// The selector list of this build, ending with a null entry: the player's
// (every format) or the utility library's (32-bit formats only). Defined by
// the list file that the library links.
extern const VexaConverterSelector kVexaConverterSelectors[];

// The one converter state of the process (copies must not overlap).
VexaConverterState& VexaGlobalConverterState();

// Installs the set of the first selector of list that accepts; none clears the
// active converter. Returns whether one accepted. The vector selectors accept
// only when the enabled feature word has SSE2 (detected on first use).
bool VexaSelectConverter(VexaConverterState& st, uint32_t flags, bool hasAlpha,
                         const VexaConverterSelector* list = kVexaConverterSelectors);

// Scale-mode wiring after a selector set the plain converter and writers.
void VexaInstallScaleWriters(VexaConverterState& st, uint32_t scaleMode);

// The selectors, vector first. The vector ones reproduce the 16-bit
// fixed-point arithmetic in SSE2.
int VexaSelectRgb32AlphaSse2(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectRgbSse2(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectRgb16AlphaSse2(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectRgb16Sse2(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectYuv422Sse2(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectPalette8Sse2(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectRgb32Alpha(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectRgb(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectRgb16Alpha(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectRgb16(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectYuv422(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectYuv420(VexaConverterState& st, uint32_t flags, bool hasAlpha);
int VexaSelectPalette8(VexaConverterState& st, uint32_t flags, bool hasAlpha);
