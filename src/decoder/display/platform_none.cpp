// Builds without a window system: no DirectDraw, no GDI, no windows.
#include "decoder/display/platform_ops.h"

const VexaDisplayPlatform& VexaDisplayDefaultPlatform() {
  static const VexaDisplayPlatform none{nullptr, nullptr, nullptr};
  return none;
}
