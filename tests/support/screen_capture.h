// What the screen shows (Windows builds): a rectangle's pixels read back with
// GetDIBits from a copy of a window's device context (null: the whole
// screen's), as 32-bit BGR words with the top byte cleared, top row first.
#pragma once
#if defined(_WIN32)
#include <windows.h>

#include <cstdint>
#include <vector>

namespace vexatest {

std::vector<uint32_t> CaptureScreen(HWND window, int x, int y, int width, int height);

}  // namespace vexatest
#endif
