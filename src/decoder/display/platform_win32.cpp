// The Windows builds' platform: DirectDraw loaded at run time, GDI, user32.
#include "decoder/display/platform_ops.h"

const VexaDisplayPlatform& VexaDisplayDefaultPlatform() {
  static const VexaDisplayPlatform win32{VexaDirectDrawBinding(), VexaGdiBinding(),
                                         VexaWindowBinding()};
  return win32;
}
