// Running one korvex-batch command: loading the input with the same library as the window,
// computing the scan, rate table, analysis or PPK solution, and writing the result to standard
// output or to the output file in one step.
#pragma once

#include <cstdio>
#include <string>

#include "cmd/korvex-batch/command_line.h"
#include "internal/analysis/summary.h"
#include "tervik/base/context.h"

namespace korvex::batch {

// The format version of the scan, rate and PPK reports.
inline constexpr std::string_view kBatchFormat = "Korvex-batch-1";

// What a run needs from the program around it.
struct Environment {
  analysis::BuildInfo Build;  // as the window reports it in analysis summaries
  std::string ProgramFolder;  // the folder the RTKLIB tool folder is found from
  tervik::Context Context;    // cancels a load or a PPK solve
};

// Runs the command. The report goes to `out` (or the output file), errors and, with --progress,
// progress lines to `err`. Returns the exit status: 0 done, 1 the input (or the output) failed.
int RunBatch(const BatchOptions& options, const Environment& env, std::FILE* out, std::FILE* err);

}  // namespace korvex::batch
