// Durations as the system writes and reads them: Go's time.Duration text ("1m30s", "250ms",
// "1.5µs"), used in logs, reports, configuration and command-line options.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tervik/base/error.h"

namespace tervik {

// A signed span of time with nanosecond resolution (Go's time.Duration).
using Duration = std::chrono::nanoseconds;

// Go's Duration.String(): "0s" for zero; below one second a single unit with a fraction
// ("1ns", "1.5µs", "250ms"); otherwise hours, minutes and seconds ("15s", "1m30s", "1h0m0s",
// "2h3m4.5s"); a leading '-' for negative values. Trailing fraction zeros are dropped.
std::string FormatDuration(Duration d);

// Go's time.ParseDuration: an optionally signed sequence of decimal numbers, each with an
// optional fraction and a unit ("300ms", "-1.5h", "2h45m"); units ns, us, µs (U+00B5), μs
// (U+03BC), ms, s, m, h; a bare "0" is zero. Errors, with Go's quoting of the input:
//   time: invalid duration "x"
//   time: unknown unit "x" in duration "y"
//   time: missing unit in duration "1"
Result<Duration> ParseDuration(std::string_view s);

namespace detail {

// The time package's own quoting for its error texts: like Go's strconv.Quote for printable
// ASCII, but every byte of a non-ASCII or control character is written as \xNN.
std::string TimeQuote(std::string_view s);

}  // namespace detail

}  // namespace tervik
