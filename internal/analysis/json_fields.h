// JSON forms of the analysis records, keyed by their field names in declaration order. Results
// leave out their per-record lists; absent optional fractions are null.
#pragma once

#include <nlohmann/json.hpp>

#include "internal/analysis/convergence.h"
#include "internal/analysis/options.h"
#include "internal/analysis/signal_statistics.h"
#include "internal/analysis/statistics.h"
#include "internal/analysis/trajectory.h"
#include "tervik/base/error.h"

namespace korvex::analysis::detail {

using Json = nlohmann::ordered_json;

Json optionsJSON(const Options& o);
Json advancedJSON(const Advanced& a);
Json resultJSON(const Result& r);
Json signalResultJSON(const SignalResult& r);
Json convergenceEventJSON(const ConvergenceEvent& e);

// Strict reads for saved sessions: every key present with the right type, no unknown keys.
// Errors name the offending key.
tervik::Result<Options> optionsFrom(const Json& j);
tervik::Result<Advanced> advancedFrom(const Json& j);

// Fails with `unknown field "X"` when `j` (an object) has a key outside `known`.
tervik::Error onlyKnownKeys(const Json& j, std::initializer_list<std::string_view> known);

}  // namespace korvex::analysis::detail
