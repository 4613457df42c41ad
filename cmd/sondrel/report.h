// The capture report: the session's counters at the end of a capture as one JSON object, keys in
// a fixed order, indented with two spaces.
#pragma once

#include <string>

#include "internal/source/session.h"
#include "tervik/base/duration.h"

namespace sondrel {

// The report text, without a final line end.
std::string FormatReport(const std::string& port, int baud, tervik::Duration duration,
                         const korvex::source::Stats& stats);

}  // namespace sondrel
