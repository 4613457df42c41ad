// The session counters as the JSON object the reports write ("Stats" of the capture tool's report
// and of the window's verification report), members in the order of Stats.
#pragma once

#include <nlohmann/json.hpp>

#include "internal/source/session.h"

namespace korvex::source {

// How an empty Types map is written: as {} or as null (a map that was never filled).
enum class EmptyTypes { Object, Null };

nlohmann::ordered_json StatsJSON(const Stats& s, EmptyTypes empty);

}  // namespace korvex::source
