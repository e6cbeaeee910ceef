// Byte classes of the switch-line syntax.
#pragma once
#include <cstdint>

namespace vexa::text {

// A blank is any byte whose value read as a signed 8-bit number is at most
// 32, the terminator excepted: 0x01-0x20 and also 0x80-0xFF.
inline bool IsBlank(char c) {
  return c != 0 && static_cast<int8_t>(c) <= 32;
}
inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Upper case for ASCII a-z only.
inline unsigned char UpperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}
inline int8_t Signed(char c) {
  return static_cast<int8_t>(c);
}

// The platform's path separator and its test (Windows: '\', with ':' ending a
// drive; elsewhere '/').
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
inline bool EndsPathPiece(char c) {
  return c == '\\' || c == ':';
}
#else
constexpr char kPathSeparator = '/';
inline bool EndsPathPiece(char c) {
  return c == '/';
}
#endif

}  // namespace vexa::text
