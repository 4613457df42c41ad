// One file's analysis as the analysis window computes it: the chosen position source and signal
// over the chosen interval, either on its own (dispersion, or error against a known point) or
// against a reference trajectory from another file, and the summary the window exports. The
// window and the batch program both go through here, so the same file and settings give the same
// figures and texts in both.
#pragma once

#include <optional>
#include <string>

#include "internal/analysis/statistics.h"
#include "internal/analysis/summary.h"
#include "internal/analysis/trajectory.h"
#include "internal/source/dataset.h"
#include "tervik/base/error.h"

namespace korvex::analysis {

// The options the window starts a file with: the whole file (0 to its duration), reference
// "average", every quality, gap spacing 2 s, no limits.
Options WholeFileOptions(const source::Dataset& dataset);

// What to analyse in a dataset.
struct FileAnalysisRequest {
  std::string Source;  // position source key; empty: the dataset's first source
  std::string Signal;  // signal key; empty: the dataset's first signal key
  std::optional<analysis::Options> Options;  // absent: WholeFileOptions
  // The trajectory settings. With ReferenceFile >= 0, `Reference` is the dataset holding the
  // reference trajectory and ReferenceSource its stream (empty: its first source).
  analysis::Advanced Advanced = DefaultAdvanced();
  const source::Dataset* Reference = nullptr;
};

struct FileAnalysis {
  // Empty but for the source and options when the static statistics failed.
  Result Statistics;
  // Why the static statistics failed (no valid positions in the source, interval and quality).
  // The summary is still complete otherwise, as the window still exports it.
  tervik::Error StatisticsError;
  analysis::Summary Summary;
};

// The analysis of `dataset` with its summary: the trajectory settings, the convergence events
// and the trajectory and convergence definitions added as the window adds them. Errors: the
// options' and trajectory settings' validation, an unknown source or signal ("position source
// not in the file: %s", "signal not in the file: %s"), "select a reference file" and every failure
// of a trajectory comparison, which the window refuses to show or export.
tervik::Result<FileAnalysis> AnalyzeFile(const source::Dataset& dataset,
                                         const FileAnalysisRequest& request,
                                         const BuildInfo& build = {});

}  // namespace korvex::analysis
