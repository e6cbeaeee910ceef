// Switch-line and word functions: the forms of switches, cancelling, popping
// words, and the number and fraction parser.
#include <gtest/gtest.h>

#include <string>

#include "common/api.h"
#include "qelutil.h"

namespace {

// Pads the text with 64 NUL bytes, so c() gives a writable buffer with room past the text. str()
// stops at the first NUL, so it shows the line as the tested function left it.
struct Line {
  explicit Line(const std::string& s) : text(s) { text.resize(s.size() + 64, '\0'); }
  char* c() { return text.data(); }
  std::string str() const { return std::string(text.c_str()); }
  std::string text;
};

// GetSwitchNum cuts out the matched switch and its digits and keeps the text around them: "a
// /N12abc b" gives 12 and leaves "a abc b". Letters match in either case.
TEST(SwitchLine, NumberAndBareForms) {
  struct Case {
    const char* line;
    char letter;
    int32_t expected;
    const char* left;
  } cases[] = {
      {"/l3", 'L', 3, ""},
      {"a /N12abc b", 'N', 12, "a abc b"},
      {"/L", 'L', -7, "/L"},        // bare: not a number switch
      {"/L- x", 'L', -7, "/L- x"},  // '-' and a blank: bare too
      {"/L-5", 'L', -5, ""},
      {"/X1 /L2 /L3", 'L', 2, "/X1  /L3"},  // the first of its letter and form
      {"/Lx /L9", 'L', 9, "/Lx "},          // a letter match of another form is passed over
      {"/L4294967297", 'L', 1, ""},         // wrapping 32-bit arithmetic
  };
  for (const auto& c : cases) {
    Line line(c.line);
    // When no number form of the letter is found, the default -7 comes back and the line is
    // untouched. 4294967297 is 2^32 + 1, hence the 1.
    EXPECT_EQ(GetSwitchNum(line.c(), c.letter, -7), c.expected) << c.line;
    EXPECT_EQ(line.str(), c.left) << c.line;
  }
  // A switch followed by a digit or a letter is not bare: "/Q3" gives 0 and stays, and "/Qx/Q"
  // skips "/Qx" to take the second switch.
  struct Bare {
    const char* line;
    uint32_t found;
    const char* left;
  } bare[] = {
      {"/q", 1, ""},     {"a/Q b", 1, "a b"}, {"/Q3", 0, "/Q3"}, {"/Q-", 1, "-"},
      {"/Q/R", 1, "/R"}, {"/Qx/Q", 1, "/Qx"}, {"x", 0, "x"},     {"/", 0, "/"},
  };
  for (const auto& c : bare) {
    Line line(c.line);
    EXPECT_EQ(GetSwitch(line.c(), 'Q'), c.found) << c.line;
    EXPECT_EQ(line.str(), c.left) << c.line;
  }
  // Repeated switches are consumed one per call; a '/' left marks a switch no
  // parser took.
  Line line("/V /V /Z");
  EXPECT_EQ(GetSwitch(line.c(), 'V'), 1u);
  EXPECT_EQ(GetSwitch(line.c(), 'V'), 1u);
  // No /V is left. The blank after each removed /V stayed, hence the two leading blanks.
  EXPECT_EQ(GetSwitch(line.c(), 'V'), 0u);
  EXPECT_EQ(line.str(), "  /Z");
}

// The word ends at '/', at a closing quote or at a byte of 0x80 or above; the quotes are dropped
// and quoted blanks are kept. A /o followed by a blank is not taken, and a miss writes the default
// into the buffer.
TEST(SwitchLine, WordForm) {
  struct Case {
    const char* line;
    uint32_t found;
    const char* value;
    const char* left;
  } cases[] = {
      {"/Oname/Fx", 1, "name", "/Fx"},
      {"/O\"a b\"rest", 1, "a b", "rest"},
      {"/O\"a b", 1, "a b", ""},  // no closing quote: the rest of the line
      {"in /o out.vxa", 0, "def", "in /o out.vxa"},
      {"/Oab\xC3\xA9z", 1, "ab", "\xC3\xA9z"},  // bytes of 0x80 and above are blanks
      {"x", 0, "def", "x"},
  };
  for (const auto& c : cases) {
    Line line(c.line);
    char value[128] = "garbage";
    EXPECT_EQ(GetSwitchStr(line.c(), 'O', value, "def"), c.found) << c.line;
    EXPECT_STREQ(value, c.value) << c.line;
    EXPECT_EQ(line.str(), c.left) << c.line;
  }
}

// Each call takes the first matching switch, and 'f' still matches "/F". With none left, n and d
// get the defaults 1 and 2.
TEST(SwitchLine, FractionForm) {
  Line line("a /F29.97 /F30000;1001 b");
  int32_t n = 0, d = 0;
  GetSwitchFractional(line.c(), 'F', &n, &d, 1, 2);
  EXPECT_EQ(n, 2997);
  EXPECT_EQ(d, 100);
  EXPECT_EQ(line.str(), "a  /F30000;1001 b");
  GetSwitchFractional(line.c(), 'f', &n, &d, 1, 2);
  EXPECT_EQ(n, 30000);
  EXPECT_EQ(d, 1001);
  GetSwitchFractional(line.c(), 'F', &n, &d, 1, 2);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(line.str(), "a   b");
}

// "/-X" removes itself and every earlier /X of either case, value included. A later one stays, as
// "/-X/X1" keeps "/X1".
TEST(SwitchLine, RemoveMinusSwitches) {
  struct Case {
    const char* line;
    const char* left;
  } cases[] = {
      {"/X1 /Y /-X /X2", " /Y  /X2"},
      {"/x\"a /b\" /Y/-X", " /Y"},  // the quoted value goes with its switch
      {"/X /-x", " "},
      {"a /Y /-", "a /Y "},    // "/-" at the end cuts the line there
      {"/X1 /-3", "/X1 /-3"},  // no letter: left for the caller to see
      {"/-X/X1", "/X1"},
  };
  for (const auto& c : cases) {
    Line line(c.line);
    RemoveMinusSwitches(line.c());
    EXPECT_EQ(line.str(), c.left) << c.line;
  }
}

// A comma after a blank joins the word before it ("a , b" gives "a ,"), and 0xA0 splits words. In
// the unquoted form, the blanks at the end of the line stay. An unclosed quote gives the whole
// rest of the line, quote included.
TEST(Words, GetAndRemoveFirst) {
  struct Case {
    const char* line;
    bool quoted;
    const char* word;
    const char* left;
  } cases[] = {
      {"a , b", false, "a ,", "b"},           {"a,b", false, "a,b", ""},
      {"  one two  ", false, "one", "two  "}, {"", false, "", ""},
      {"one\xA0two", false, "one", "two"},    {" \"a b\" c ", true, "a b", "c"},
      {"\"a b c", true, "\"a b c", ""},       {"plain rest", true, "plain", "rest"},
  };
  for (const auto& c : cases) {
    Line line(c.line);
    char word[128];
    if (c.quoted)
      GetAndRemoveFirstQuoted(word, line.c());
    else
      GetAndRemoveFirst(word, line.c());
    EXPECT_STREQ(word, c.word) << c.line;
    EXPECT_EQ(line.str(), c.left) << c.line;
  }
}

// Trim strips control bytes, blanks and bytes of 0x80 and above from both ends, while TrimL strips
// only from the front. RemoveQuotes trims too and then drops one pair of quotes.
TEST(Words, TrimQuotesBackslashSearchCompare) {
  Line t(
      "\x01 \xFF"
      "ab c \x80\t");
  EXPECT_STREQ(Trim(t.c()), "ab c");
  Line l("  ab  ");
  EXPECT_STREQ(TrimL(l.c()), "ab  ");
  Line q(" \"a b\" ");
  EXPECT_STREQ(RemoveQuotes(q.c()), "a b");
  Line one("\"");
  EXPECT_STREQ(RemoveQuotes(one.c()), "\"");
#ifdef _WIN32
  Line b1("C:"), b2("dir"), b3("dir\\");
  EXPECT_STREQ(AddBackslash(b1.c()), "C:");
  EXPECT_STREQ(AddBackslash(b2.c()), "dir\\");
  EXPECT_STREQ(AddBackslash(b3.c()), "dir\\");
#else
  Line b2("dir"), b3("dir/");
  EXPECT_STREQ(AddBackslash(b2.c()), "dir/");
  EXPECT_STREQ(AddBackslash(b3.c()), "dir/");
#endif
  Line empty("  ");
  EXPECT_STREQ(AddBackslash(empty.c()), "");
  const char* s = "abcb";
  EXPECT_EQ(findchar(s, 'b'), s + 1);
  EXPECT_EQ(findchar(s, 'z'), nullptr);
  // The result is -1, 0 or 1, and a string that extends another ranks above it.
  EXPECT_EQ(CompareTextNoCase("abc", "ABC"), 0);
  EXPECT_EQ(CompareTextNoCase("abc", "abd"), -1);
  EXPECT_EQ(CompareTextNoCase("abcd", "abc"), 1);
  EXPECT_EQ(CompareTextNoCase("\xE9", "\xC9"), 1);  // only a-z fold
}

// "1;0.5" divides 1 by one half, giving 2/1, and "-.5" gives -1/2. Text that is not a number gives
// 0/1 with nothing used. A zero denominator is dropped ("5;0" gives 5/1), and a '/' or '-' after
// the digits ends the parse.
TEST(Fraction, AtofrTable) {
  struct Case {
    const char* text;
    int32_t n, d;
    size_t used;
  } cases[] = {
      {"29.97", 2997, 100, 5}, {"30000;1001", 30000, 1001, 10},
      {"1;0.5", 2, 1, 5},      {"-.5", -1, 2, 3},
      {"x12", 0, 1, 0},        {"5;0", 5, 1, 3},
      {"2.5;0.5", 5, 1, 7},    {"25/", 25, 1, 2},
      {"6.0x", 6, 1, 3},       {"10;", 10, 1, 3},
      {"4-2", 4, 1, 1},
  };
  for (const auto& c : cases) {
    int32_t n = 99, d = 99;
    const char* end = atofr(c.text, &n, &d);
    EXPECT_EQ(n, c.n) << c.text;
    EXPECT_EQ(d, c.d) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
  }
}

// Both values are divided by their greatest common divisor, and the sign stays on the numerator. A
// zero denominator leaves both as they are.
TEST(Fraction, GCDNums) {
  struct Case {
    int32_t n, d, rn, rd;
  } cases[] = {{0, 0, 0, 0},   {5, 0, 5, 0},   {6, 4, 3, 2},
               {-6, 4, -3, 2}, {7, 13, 7, 13}, {1000, 100, 10, 1}};
  for (const auto& c : cases) {
    int32_t n = c.n, d = c.d;
    GCDNums(&n, &d);
    EXPECT_EQ(n, c.rn);
    EXPECT_EQ(d, c.rd);
  }
}

}  // namespace
