// The Windows binding: QuickTime for Windows is loaded at run time from
// "QuickTime.qts", whose client glue exports the dispatcher and the component
// call entries. The dispatcher's per-selector argument layouts are not known to
// this library, so even a present QuickTime is reported as not available: the
// library is released again and every open returns null.
#include <windows.h>

#include "media/quicktime/qt_toolbox.h"

namespace vexa::qt {
namespace {

class Win32Toolbox : public Toolbox {
 public:
  bool InitialiseLibrary() override {
    if (HMODULE qts = LoadLibraryA("QuickTime.qts")) FreeLibrary(qts);
    return false;
  }
};

}  // namespace

Toolbox& PlatformToolbox() {
  static Win32Toolbox toolbox;
  return toolbox;
}

}  // namespace vexa::qt
