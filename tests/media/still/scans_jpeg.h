// A progressive grey JPEG of 32 x 32 pixels in (1 + refinements) x 64 scans:
// each coefficient in a scan of its own, first at a quarter of its precision
// or less and then refined one bit a scan. Written with libjpeg, so only in
// the native build; the Windows tests read the copies kept under
// tests/media/still/fixtures/native (scans_192.jpg, scans_320.jpg).
#pragma once
#include <cstdint>
#include <string>

namespace vexatest {

#if !defined(_WIN32)
bool WriteManyScanJpeg(const std::string& name, int refinements);
#endif

}  // namespace vexatest
