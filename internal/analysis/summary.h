// The JSON summary of an analysis: the dataset's identity, its statistics and signal statistics,
// optional comparisons, trajectory settings and convergence events, and the definition of every
// figure.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/analysis/convergence.h"
#include "internal/analysis/signal_statistics.h"
#include "internal/analysis/statistics.h"
#include "internal/analysis/trajectory.h"
#include "internal/source/dataset.h"
#include "tervik/base/error.h"
#include "tervik/base/io.h"

namespace korvex::analysis {

// The format version every analysis file carries.
inline constexpr std::string_view kFormatVersion = "Korvex-analysis-1";

// What the program knows about its own build.
struct BuildInfo {
  std::string Version;   // empty: no build information
  std::string Revision;  // source revision, when known
  bool Modified = false;  // built from a modified source tree
};

// "unknown" without build information; else the version, a blank and the revision when known,
// and " modified" for a modified tree.
std::string BuildText(const BuildInfo& build);

struct ComparisonSummary {
  std::string DatasetPath;
  std::string SHA256;
  std::string Source;
  Result Statistics;
  std::string Error;  // that dataset's statistics error; left out when empty
};

struct Summary {
  std::vector<ComparisonSummary> Comparisons;  // left out when empty
  std::optional<analysis::Advanced> Advanced;  // left out when absent
  std::string ReferencePath;                   // left out when empty
  std::string ReferenceSHA256;                 // left out when empty
  std::vector<ConvergenceEvent> ConvergenceEvents;  // left out when empty
  std::string Version;
  std::string Build;
  std::string DatasetPath;
  std::string SHA256;
  std::string TimeDomain;
  std::vector<std::string> Warnings;
  Result Statistics;
  std::string SignalKey;
  SignalResult SignalStatistics;
  std::map<std::string, std::string> Definitions;
};

// The summary of `result` over `dataset` with the signal statistics of `signalKey` over the
// result's interval and gap limit, and the definitions of every figure it holds. The caller adds
// comparisons, trajectory settings, the reference file, convergence events and their definitions.
Summary NewSummary(const source::Dataset& dataset, const Result& result,
                   const std::string& signalKey, const BuildInfo& build = {});

// The definitions the analysis window adds with a trajectory comparison and with convergence.
inline constexpr std::string_view kTrajectoryDefinition =
    "nearest valid reference epoch within tolerance; no interpolation or extrapolation; reference "
    "time = rover time + offset; per-row reference LLH in CSV";
inline constexpr std::string_view kConvergenceDefinition =
    "explicit entry/keep thresholds and sampled hold duration; gaps and invalid or filtered "
    "positions reset state; only enabled with known truth or trajectory; recovered does not assert "
    "a physical loss-of-lock cause";

// Writes the summary as indented JSON. The result is the writer's error.
tervik::Error WriteSummary(tervik::Writer& writer, const Summary& summary);

}  // namespace korvex::analysis
