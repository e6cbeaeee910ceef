// The few window-system calls of the utility core: message boxes and
// WM_COPYDATA. Without a window system the question gets its default answer
// and messages go to the standard error stream.
#pragma once
#include <cstdint>

namespace plat {

// Yes/No question box with a question icon; true for Yes.
bool UiAskYesNo(void* owner, const char* text, const char* title, bool defaultNo);
// Message box with the error or the information icon.
void UiShowMessage(void* owner, const char* text, const char* title, bool error);
// Sends bytes to a window as WM_COPYDATA; the message result (0 without windows).
intptr_t UiSendCopyData(void* window, uintptr_t sender, uint32_t id, uint32_t bytes,
                        const void* data);

#ifndef _WIN32
// Without a window system a test can watch the boxes: the watcher gets each
// box's text and title and whether it is a question, and gives the answer to
// a question (true for Yes). Null restores the default answers.
using UiBoxWatcher = bool (*)(const char* text, const char* title, bool question);
void UiSetBoxWatcher(UiBoxWatcher watcher);
#endif

}  // namespace plat
