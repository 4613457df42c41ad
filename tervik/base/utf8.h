// UTF-8 decoding with Go's rules, for the text helpers that must treat invalid bytes exactly as Go
// does (TrimSpace, Quote).
//
// Invalid input never fails: a byte that does not start a valid, shortest encoding of a scalar
// value decodes as RuneError with width 1, so callers can always make progress.
#pragma once

#include <string>
#include <string_view>

namespace tervik {

// U+FFFD, what an invalid byte decodes to.
inline constexpr char32_t RuneError = 0xFFFD;

// Largest valid code point.
inline constexpr char32_t MaxRune = 0x10FFFF;

// One decoded code point and the number of bytes it took (0 only for empty input).
struct DecodedRune {
  char32_t rune = RuneError;
  int width = 0;
};

// The first code point of `s`. Overlong forms, surrogates and values above MaxRune are invalid.
DecodedRune DecodeRune(std::string_view s);

// The last code point of `s`, with the same rules as DecodeRune.
DecodedRune DecodeLastRune(std::string_view s);

// True for code points that may be encoded: not a surrogate and not above MaxRune.
bool ValidRune(char32_t r);

// Appends the UTF-8 encoding of `r` (RuneError when `r` is not a ValidRune).
void AppendRune(std::string& out, char32_t r);

}  // namespace tervik
