// Whole numbers typed into dialog fields. A field is read as a 64-bit number with overflow
// detection and checked against its range before it is narrowed, so "4294967396" is refused
// instead of wrapping to 100 and passing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvex::ui {

// The whole number `text` holds, surrounding white space ignored; none when it is not one or does
// not fit 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text);

// The whole number `text` holds when it lies in [lo, hi], else 0: every number field's own
// validation refuses 0 with its usual message.
int fieldValue(std::string_view text, int lo, int hi);

// The finite number `text` holds exactly as typed; none for anything else, NaN and Inf included
// (the number parser reads those, and no setting takes them).
std::optional<double> finiteNumber(std::string_view text);

}  // namespace korvex::ui
