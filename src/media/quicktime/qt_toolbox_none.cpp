// Builds without QuickTime: the toolbox is never available.
#include "media/quicktime/qt_toolbox.h"

namespace vexa::qt {

Toolbox& PlatformToolbox() {
  static Toolbox unavailable;
  return unavailable;
}

}  // namespace vexa::qt
