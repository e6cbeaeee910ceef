// Number, time and file-name texts: elapsed times, frame-rate codes, comma
// numbers, temp names, signed decimal texts and the extension test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/api.h"
#include "qelutil.h"

namespace {

// Each case crosses a unit step: below a second the text is in milliseconds, then seconds, then
// minutes with seconds, then hours with minutes, and a count of 1 drops the plural. The largest
// value, 4,294,967,295 ms, is 1193 h 2 min 47 s, and the seconds are left out.
TEST(Numbers, ElapsedTime) {
  struct Case {
    uint32_t ms;
    const char* text;
  } cases[] = {
      {0, "0 milliseconds"},
      {1, "1 millisecond"},
      {999, "999 milliseconds"},
      {1000, "1 second"},
      {2000, "2 seconds"},
      {59999, "59 seconds"},
      {60000, "1 minute 0 seconds"},
      {61000, "1 minute 1 second"},
      {120000, "2 minutes 0 seconds"},
      {3599999, "59 minutes 59 seconds"},
      {3600000, "1 hour 0 minutes"},
      {7260000, "2 hours 1 minute"},
      {0xFFFFFFFFu, "1193 hours 2 minutes"},
  };
  for (const auto& c : cases) {
    char text[64];
    // The function returns the buffer it filled, so it can be used inside another expression.
    EXPECT_EQ(GetElapsedTime(text, c.ms), text);
    EXPECT_STREQ(text, c.text) << c.ms;
  }
}

// Positive codes give 100000 divided by the code (40 gives 2500), and 30000 and above come out as
// 5. Negative codes down to -1500 are multiplied by 100 (-30 gives 3000), while larger ones are
// kept as they are (-1501 gives 1501). INT32_MIN gives INT32_MAX.
TEST(Numbers, FrameRate) {
  struct Case {
    int32_t code, rate;
  } cases[] = {{0, 0},        {40, 2500},      {-30, 3000},   {-2997, 2997},
               {100000, 5},   {-1500, 150000}, {-1501, 1501}, {1, 100000},
               {-1, 100},     {30000, 5},      {-4, 400},     {INT32_MIN, INT32_MAX},
               {INT32_MAX, 5}};
  for (const auto& c : cases) EXPECT_EQ(MakeFrameRate(c.code), c.rate) << c.code;
}

TEST(Numbers, CommaNum) {
  struct Case {
    uint64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {1234567, "1,234,567"},
               {100000, "100,000"},
               {~0ull, "18,446,744,073,709,551,615"}};
  for (const auto& c : cases) {
    char text[32];
    EXPECT_STREQ(CommaNum(text, c.value), c.text);
  }
}

TEST(Numbers, DecimalTexts) {
  struct Case {
    uint32_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {42, "42"},
               {0x7FFFFFFF, "2147483647"},
               {0x80000000u, "-2147483648"},
               {0xFFFFFFFFu, "-1"}};
  for (const auto& c : cases) {
    char text[16];
    // U32toa writes the bits as a signed 32-bit number and returns a pointer to the terminating
    // zero. atoU32 then reads that text back to the same bits.
    char* end = U32toa(text, c.value);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(end, text + std::strlen(text));
    EXPECT_EQ(atoU32(text), c.value);
  }
  // Leading spaces and a plus sign are skipped, and reading stops at the first non-digit. A text
  // with no digits gives 0.
  EXPECT_EQ(atoU32("  +17x"), 17u);
  EXPECT_EQ(atoU32("\xA0-3"), 0xFFFFFFFDu);
  EXPECT_EQ(atoU32("abc"), 0u);
}

// Letter i of the name is 'A' plus hex digit i of the number, counted from the lowest digit, and
// the prefix fills the first letters. So 0x1234 after "QT" uses digits 2 to 7, giving CBAAAA.
TEST(Numbers, TempNames) {
  struct Case {
    const char* dir;
    const char* prefix;
    uint32_t number;
    const char* name;
  } cases[] = {
      {"dir\\", "QT", 0x1234, "dir\\QTCBAAAA.AAA"}, {"", "", 0, "AAAAAAAA.AAA"},
      {"", "", 0xFEDCBA98, "IJKLMNOP.AAA"},         {"t/", "VEXA", 0xFFFFFFFF, "t/VEXAPPPP.AAA"},
      {"", "LONGPREFIX", 0, "LONGPREF.AAA"},  // cut to the 8 characters of the name
  };
  for (const auto& c : cases) {
    char out[64];
    // Filling the buffer with 'x' shows that the function writes its own terminating zero.
    std::memset(out, 'x', sizeof out);
    EXPECT_STREQ(GetTempName(out, c.dir, c.prefix, c.number), c.name);
  }
}

TEST(Numbers, HasExtension) {
  const char* a = "C:\\dir.d\\name.vxa";
  // The result points at the last dot of the final name piece. Here that is offset 13, so the dot
  // in dir.d does not count, and a.b.c gives offset 3.
  EXPECT_EQ(HasExtension(a), a + 13);
  EXPECT_EQ(HasExtension("C:\\dir.d\\name"), nullptr);
  EXPECT_EQ(HasExtension("C:name"), nullptr);
  EXPECT_EQ(HasExtension("name"), nullptr);
  const char* b = "a.b.c";
  EXPECT_EQ(HasExtension(b), b + 3);
#ifndef _WIN32
  EXPECT_EQ(HasExtension("/dir.d/name"), nullptr);
#endif
}

TEST(Numbers, Is64Bit) {
  uint32_t first = is_64bit();
  EXPECT_EQ(is_64bit(), first);
#if !defined(_WIN32) || defined(_WIN64)
  EXPECT_EQ(first, 0u);  // not a 32-bit process
#endif
}

}  // namespace
