/*
 * Modal message boxes and WM_COPYDATA sends to another window; a null text or title shows as
 * empty, and a null owner leaves the box unowned.
 */
#include <windows.h>

#include "platform/ui.h"

namespace plat {

bool UiAskYesNo(void* owner, const char* text, const char* title, bool defaultNo) {
  // With defaultNo, Enter chooses No.
  UINT flags = MB_YESNO | MB_ICONQUESTION | (defaultNo ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
  return MessageBoxA(static_cast<HWND>(owner), text ? text : "", title ? title : "", flags) ==
         IDYES;
}

void UiShowMessage(void* owner, const char* text, const char* title, bool error) {
  MessageBoxA(static_cast<HWND>(owner), text ? text : "", title ? title : "",
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

intptr_t UiSendCopyData(void* window, uintptr_t sender, uint32_t id, uint32_t bytes,
                        const void* data) {
  // id travels as dwData and sender as wParam. SendMessageA blocks until the receiver has handled
  // the message, and it returns the receiver's result.
  COPYDATASTRUCT cds;
  cds.dwData = id;
  cds.cbData = bytes;
  cds.lpData = const_cast<void*>(data);
  return static_cast<intptr_t>(SendMessageA(static_cast<HWND>(window), WM_COPYDATA,
                                            static_cast<WPARAM>(sender),
                                            reinterpret_cast<LPARAM>(&cds)));
}

}  // namespace plat
