// CSV exports of an analysis: the analysed positions with the reference each was measured
// against, and one signal's C/N0 records. Numbers are written so that they read back exactly.
#pragma once

#include <string>

#include "internal/analysis/options.h"
#include "internal/analysis/statistics.h"
#include "internal/source/dataset.h"
#include "tervik/base/error.h"
#include "tervik/base/io.h"

namespace korvex::analysis {

// One line per selected record of `result`, with its point and reference. Errors: "statistics and
// dataset selection differ" when the result's records and points disagree, or the writer's.
tervik::Error WritePositions(tervik::Writer& writer, const source::Dataset& dataset,
                             const Result& result);

// One line per record of `signalKey` inside the options' interval. The result is the writer's
// error.
tervik::Error WriteSignals(tervik::Writer& writer, const source::Dataset& dataset,
                           const std::string& signalKey, const Options& options);

namespace detail {

// A float with 17 significant digits in general notation (0.10000000000000001, 1e-07).
std::string csvFloat(double v);

// The field quoted when it holds a comma, a double quote, CR or LF, or starts with a blank.
std::string csvField(std::string_view field);

}  // namespace detail

}  // namespace korvex::analysis
