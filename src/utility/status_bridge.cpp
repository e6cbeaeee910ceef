/*
 * Holds one process-wide set of status and dialog functions that starts as plain message boxes
 * with no owner. VexaSetStatusBridge rebuilds that set from the plain defaults on every call and
 * takes only the slots the caller fills. VexaStatusBridgeGet returns a reference to the live set,
 * so a later install changes what earlier holders of the reference see.
 */
#include "utility/status_bridge.h"

#include "platform/ui.h"

namespace {

uint32_t PlainAsk(const char* question, uint32_t noDefault) {
  return plat::UiAskYesNo(nullptr, question, "", noDefault != 0) ? 1 : 0;
}
uint32_t PlainMessage(const char* text, uint32_t error) {
  plat::UiShowMessage(nullptr, text, "", error != 0);
  return 0;
}
void* NoWindow() {
  return nullptr;
}
const char* NoCaption() {
  return "";
}
bool PlainQuestion(void* owner, const char* text, const char* title) {
  return plat::UiAskYesNo(owner, text, title, true);
}

const VexaStatusBridge kPlain{PlainAsk, PlainMessage, NoWindow, NoWindow, NoCaption, PlainQuestion};
VexaStatusBridge current = kPlain;

}  // namespace

void VexaSetStatusBridge(const VexaStatusBridge* bridge) {
  // Resetting first makes a slot left null in this call fall back to the plain version, not to
  // whatever an earlier call installed.
  current = kPlain;
  if (!bridge) return;
  if (bridge->ask) current.ask = bridge->ask;
  if (bridge->message) current.message = bridge->message;
  if (bridge->dialogWindow) current.dialogWindow = bridge->dialogWindow;
  if (bridge->dialogOwner) current.dialogOwner = bridge->dialogOwner;
  if (bridge->dialogCaption) current.dialogCaption = bridge->dialogCaption;
  if (bridge->questionBox) current.questionBox = bridge->questionBox;
}

const VexaStatusBridge& VexaStatusBridgeGet() {
  return current;
}
