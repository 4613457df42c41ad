// Fields and numbers of the text lines of RINEX and solution files. Numbers are plain decimal
// only: Go's ParseFloat alone would also take hexadecimal mantissas, "NaN", "Inf" and digit
// separators, none of which a RINEX writer produces; such text is not a number here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvex::ppk {

// The fields of `text` separated by runs of white space (Go's strings.Fields for ASCII text).
std::vector<std::string_view> splitFields(std::string_view text);

// A finite number written with an optional sign, decimal digits, an optional point and an
// optional "e"/"E" exponent; nothing else (no surrounding space).
std::optional<double> parseDecimal(std::string_view text);

// An integer of decimal digits with an optional sign; nothing else.
std::optional<std::int64_t> parseDecimalInt(std::string_view text);

}  // namespace korvex::ppk
