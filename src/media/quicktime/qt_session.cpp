// The process-wide QuickTime start and QELQTShutdown.
#include "media/quicktime/qt_toolbox.h"
#include "media/quicktime/quicktime.h"

namespace vexa::qt {
namespace {

enum StartStateValue { kNotStarted = 0, kRunning = 1, kFailed = 2 };

// Shared by Start, StartState, SetToolbox and QELQTShutdown with no lock around it.
int gStartState = kNotStarted;  // the readers run on the caller's thread
Toolbox* gInstalled = nullptr;

}  // namespace

Toolbox& ActiveToolbox() {
  return gInstalled ? *gInstalled : PlatformToolbox();
}

// Resetting the state makes the next Start initialise the newly installed toolbox; nothing is shut
// down on the previous one.
void SetToolbox(Toolbox* toolbox) {
  gInstalled = toolbox;
  gStartState = kNotStarted;
}

int StartState() {
  return gStartState;
}

bool Start() {
  if (gStartState == kRunning) return true;
  if (gStartState == kFailed) return false;
  Toolbox& tb = ActiveToolbox();
  if (!tb.InitialiseLibrary()) {
    gStartState = kFailed;
    return false;
  }
  // The library is terminated when the movie toolbox fails, so a failed start leaves nothing
  // initialised.
  if (!tb.EnterMovies()) {
    tb.TerminateLibrary();
    gStartState = kFailed;
    return false;
  }
  // The window's result is not checked; the start counts as running either way.
  tb.CreateIdleWindow();
  gStartState = kRunning;
  return true;
}

}  // namespace vexa::qt

VEXA_EXTERN_C void VEXA_WINAPI QELQTShutdown(void) {
  using namespace vexa::qt;
  // Only a running session is torn down, in the reverse order of Start; the state is reset in
  // every case, so a failed start may be tried again.
  if (gStartState == kRunning) {
    Toolbox& tb = ActiveToolbox();
    tb.DestroyIdleWindow();
    tb.ExitMovies();
    tb.TerminateLibrary();
  }
  gStartState = kNotStarted;
}
