// How the file-name functions reach the status window and the host dialog:
// those parts of the library install their functions here. Until they do,
// questions and messages go to plain message boxes with no owner.
#pragma once
#include <cstdint>

struct VexaStatusBridge {
  uint32_t (*ask)(const char* question, uint32_t noDefault);  // StatusAsk
  uint32_t (*message)(const char* text, uint32_t error);      // StatusMessage
  void* (*dialogWindow)();                                    // the host dialog, or null
  void* (*dialogOwner)();                                     // its owner window, or null
  const char* (*dialogCaption)();                             // the dialog's caption
  // A Yes/No box with a question icon and No as the default; true for Yes.
  bool (*questionBox)(void* owner, const char* text, const char* title);
};

// Installs the functions; null restores the plain message boxes. Null slots
// keep their plain version.
void VexaSetStatusBridge(const VexaStatusBridge* bridge);
const VexaStatusBridge& VexaStatusBridgeGet();
