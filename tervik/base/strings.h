// Go-compatible string helpers for text that must trim exactly as the rest of the system expects
// (fields read from files, command lines and receiver sentences).
#pragma once

#include <string_view>

namespace tervik {

// `s` without leading and trailing white space, as Go's strings.TrimSpace: ASCII \t \n \v \f \r
// and space, plus the Unicode White_Space code points (U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000) when validly UTF-8 encoded. Invalid UTF-8 stops the
// trimming. The result views `s`.
std::string_view TrimSpace(std::string_view s);

// True for the code points TrimSpace removes (Go's unicode.IsSpace).
bool IsSpace(char32_t r);

}  // namespace tervik
