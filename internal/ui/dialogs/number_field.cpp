/*
 * Reads numbers typed into dialog fields. Whole numbers are parsed after trimming as base-10,
 * 64-bit values and range-checked before they are narrowed to int; decimals are accepted only when
 * finite.
 */
#include "internal/ui/dialogs/number_field.h"

#include <cmath>

#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"

namespace korvex::ui {

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  auto n = tervik::ParseInt(tervik::TrimSpace(text), 10, 64);
  if (!n) return std::nullopt;
  return *n;
}

// Text that does not parse and numbers out of range both give 0. For lo = 1 and hi = 10, " 12 "
// gives 0 while " 7 " gives 7.
int fieldValue(std::string_view text, int lo, int hi) {
  const std::optional<std::int64_t> n = wholeNumber(text);
  if (!n || *n < lo || *n > hi) return 0;
  return static_cast<int>(*n);
}

std::optional<double> finiteNumber(std::string_view text) {
  auto v = tervik::ParseFloat(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return *v;
}

}  // namespace korvex::ui
