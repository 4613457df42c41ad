// Number and string conversions with Go's strconv rules and texts, for data read from files,
// receivers and command lines, and for the values written back to reports and logs.
//
// Nothing here depends on the C locale: parsing never goes through strtod/strtol and formatting
// never through printf. Error texts are Go's *NumError texts, e.g.
//   strconv.ParseFloat: parsing "1x": invalid syntax
// and wrap ErrSyntax or ErrRange so callers can test the cause with Is().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tervik/base/error.h"

namespace tervik {

// Cause of a conversion error: the text is not a number of the requested form.
extern const Error ErrSyntax;  // "invalid syntax"
// Cause of a conversion error: the number does not fit the requested type.
extern const Error ErrRange;  // "value out of range"

// Go's strconv.ParseFloat(s, 64): optional sign, decimal digits with an optional fraction and
// "e" exponent, or a hexadecimal mantissa with a required "p" exponent ("0x1.8p3"); "inf",
// "infinity" (optionally signed) and "nan" in any case; underscores only between digits (Go's
// literal rules). No surrounding space. Correctly rounded. Overflow fails with ErrRange (Go would
// also return ±Inf); underflow quietly gives ±0 or a subnormal, as in Go.
Result<double> ParseFloat(std::string_view s);

// Go's strconv.ParseInt: optional sign, digits in `base` (2..36), or base 0 to take the base from
// a "0x", "0o", "0b" or "0" prefix, where underscores may also separate digits. `bitSize` 0
// means 64. Fails with ErrSyntax, ErrRange, or an "invalid base"/"invalid bit size" error.
Result<std::int64_t> ParseInt(std::string_view s, int base = 10, int bitSize = 64);

// Go's strconv.ParseUint: as ParseInt without a sign.
Result<std::uint64_t> ParseUint(std::string_view s, int base = 10, int bitSize = 64);

// Go's strconv.Atoi (errors name "strconv.Atoi"): base-10 ParseInt into an int. The range is
// C++'s int (32 bits here), not Go's 64-bit int.
Result<int> Atoi(std::string_view s);

// Go's strconv.ParseBool: "1", "t", "T", "true", "TRUE", "True" and "0", "f", "F", "false",
// "FALSE", "False"; anything else fails with ErrSyntax.
Result<bool> ParseBool(std::string_view s);

// Go's %v of a float64 (strconv.FormatFloat(v, 'g', -1, 64)): the shortest digits that read back
// to `v`, in exponent form when the decimal exponent is below -4 or at least 6 ("1e+06",
// "1.5e-07", "123456", "0.0001"); "+Inf", "-Inf", "NaN"; "-0" for negative zero.
std::string FormatFloat(double v);

// Go's strconv.Quote (and fmt's %q of a string): a double-quoted literal with \a \b \f \n \r \t
// \v \\ \" escapes, \xNN for bytes that are not valid UTF-8, \uNNNN / \UNNNNNNNN for code points
// that are not printable, and printable code points kept as they are.
std::string Quote(std::string_view s);

// Appends Quote(s) to `out`.
void AppendQuote(std::string& out, std::string_view s);

// Go's strconv.Unquote of a double-quoted literal, the inverse of Quote: `s` must be exactly one
// quoted string with Go's escapes (\a \b \f \n \r \t \v \\ \", \xNN, three-digit octal,
// \uNNNN and \UNNNNNNNN naming valid code points) and no raw line feed. Anything else fails with
// ErrSyntax.
Result<std::string> Unquote(std::string_view s);

// Whether Quote keeps `r` as it is. Approximates Go's strconv.IsPrint without Unicode tables: ASCII
// space and graphic characters are printable; control characters, the non-ASCII space and
// separator characters, the format characters in common use (soft hyphen, bidi and zero-width
// controls, BOM, interlinear annotation, tags), surrogates, private use, noncharacters and the
// planes that hold no assigned characters are not. Other unassigned code points count as
// printable (Go would escape them).
bool IsPrint(char32_t r);

}  // namespace tervik
