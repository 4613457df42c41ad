/*
 * Checks that TrimSpace strips only Unicode White_Space from both ends, as Go does, and leaves
 * interior whitespace and invalid UTF-8 bytes alone. It also checks that TrimSpace returns a view
 * into its argument. DecodeRune and DecodeLastRune are checked on valid, overlong, surrogate,
 * out-of-range and truncated input.
 */
#include "tervik/base/strings.h"

#include <gtest/gtest.h>

#include "tervik/base/utf8.h"

namespace tervik {
namespace {

TEST(TrimSpace, MatchesGo) {
  // Cases from Go's strings_test.go trimSpaceTests, plus the Unicode spaces at both ends.
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"  a", "a"},
      {"b  ", "b"},
      {"abc", "abc"},
      {" \t\r\n \x0b\x0c a\tb \t\r\n ", "a\tb"},
      {" \t\r\n x\t\t\r\r\n\n ", "x"},
      {" \u2000\t\r\n x\t\t\r\r\ny\n \u3000", "x\t\t\r\r\ny"},
      {"1 \t\r\n2", "1 \t\r\n2"},
      {" x\x80", "x\x80"},
      {" x\xc0", "x\xc0"},
      {"x \xc0\xc0 ", "x \xc0\xc0"},
      {"x \xc0", "x \xc0"},
      {"x \xc0 ", "x \xc0"},
      {"x \xc0\xc0 ", "x \xc0\xc0"},
      {"x ☺\xc0\xc0 ", "x ☺\xc0\xc0"},
      {"x ☺ ", "x ☺"},
      {"\u0085\u00a0\u1680\u200a\u2028\u2029\u202f\u205fz\u3000\u2001", "z"},
      {"\u200bz\u200b", "\u200bz\u200b"},          // zero width space is not White_Space
      {"\xe3\x80z\xe3\x80", "\xe3\x80z\xe3\x80"},  // truncated U+3000 at both ends
      {"\xa0z\xa0", "\xa0z\xa0"},                  // a lone Latin-1 byte is not U+00A0
      {"\u00a0", ""},
  };
  for (const Case& c : cases) {
    // Quotes the input on failure, since many cases differ only in invisible whitespace.
    EXPECT_EQ(TrimSpace(c.in), c.want) << '"' << c.in << '"';
  }
}

TEST(TrimSpace, ViewsInput) {
  const std::string s = "  keep  ";
  std::string_view t = TrimSpace(s);
  // Two leading spaces are skipped, so the view must start two bytes into `s` itself; a result
  // pointing at a copy would fail here.
  EXPECT_EQ(t.data(), s.data() + 2);
}

TEST(Utf8, DecodeRejectsWhatGoRejects) {
  struct Case {
    std::string_view in;
    char32_t rune;
    int width;
  };
  const Case cases[] = {
      {"", RuneError, 0},
      {"a", 'a', 1},
      {"\xc2\xb5", 0xB5, 2},
      {"\xe2\x82\xac", 0x20AC, 3},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\xef\xbf\xbd", RuneError, 3},      // a real U+FFFD
      {"\xc0\x80", RuneError, 1},          // overlong
      {"\xe0\x80\xaf", RuneError, 1},      // overlong
      {"\xed\xa0\x80", RuneError, 1},      // surrogate
      {"\xf4\x90\x80\x80", RuneError, 1},  // above U+10FFFF
      {"\xe2\x82", RuneError, 1},          // truncated
      {"\x80", RuneError, 1},
  };
  for (const Case& c : cases) {
    DecodedRune d = DecodeRune(c.in);
    EXPECT_EQ(d.rune, c.rune) << testing::PrintToString(c.in);
    EXPECT_EQ(d.width, c.width) << testing::PrintToString(c.in);
  }
  // The three trailing bytes form one complete sequence, so the last rune is three bytes wide.
  EXPECT_EQ(DecodeLastRune("a\xe2\x82\xac").width, 3);
  // Walking back over the two continuation bytes reaches 'a', whose width of 1 does not reach the
  // end, so the result is RuneError with width 1.
  EXPECT_EQ(DecodeLastRune("a\x82\xac").width, 1);
  // Walking back stops at the start byte. Its sequence is three bytes wide and ends one byte short
  // of the fourth, so the result is RuneError.
  EXPECT_EQ(DecodeLastRune("\xe2\x82\xac\xac").rune, RuneError);
}

}  // namespace
}  // namespace tervik
