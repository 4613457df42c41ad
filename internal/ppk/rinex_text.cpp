/*
 * Splits RINEX text lines into whitespace fields and reads numbers from them. Each field's
 * characters are screened before the tervik parsers see it, so only plain decimal forms get
 * through. The epoch and solution-time readers build on these functions.
 */
#include "internal/ppk/rinex_text.h"

#include <cmath>

#include "tervik/base/strconv.h"

namespace korvex::ppk {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::vector<std::string_view> splitFields(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::optional<double> parseDecimal(std::string_view text) {
  for (char c : text) {
    // Any letter other than e or E fails here, so "NaN", "Inf", "0x1p3" and "1_000" never reach
    // ParseFloat, and neither does " 1", since a space is not allowed either.
    if (!digit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return std::nullopt;
  }
  auto v = tervik::ParseFloat(text);
  // Text that passes the scan can still fail here: "" fails in the parser, and "1e999" is refused
  // by the parser or by the finiteness check.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return *v;
}

std::optional<std::int64_t> parseDecimalInt(std::string_view text) {
  std::string_view digits = text;
  // A lone "+" or "-" leaves nothing and fails. The sign stays in `text` for ParseInt, so "-12"
  // gives -12.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!digit(c)) return std::nullopt;
  }
  auto v = tervik::ParseInt(text, 10, 64);
  if (!v) return std::nullopt;
  return *v;
}

}  // namespace korvex::ppk
