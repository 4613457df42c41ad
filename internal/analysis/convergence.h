// Convergence of a solution against absolute errors: when the error first stays inside the entry
// thresholds for the hold time, when it is lost again (a keep threshold exceeded, or coverage
// interrupted) and when it recovers.
#pragma once

#include <string>
#include <vector>

#include "internal/analysis/statistics.h"
#include "internal/analysis/trajectory.h"

namespace korvex::analysis {

struct ConvergenceEvent {
  std::string Kind;  // "converged", "recovered", "threshold lost" or "coverage lost"
  // Converged/recovered: when the error entered the thresholds (the start of the hold); losses:
  // the time of the loss. Seconds on the rover timeline.
  double Start = 0;
  double Confirmed = 0;  // losses: equal to Start
  // Converged/recovered: Confirmed minus the start of the attempt (the analysis start for the
  // first attempt, else the last loss); losses: 0.
  double Delay = 0;
};

// The events over the result's selected points. None unless Hold > 0, the settings validate and
// the result holds absolute errors (reference "truth" or "trajectory").
std::vector<ConvergenceEvent> Convergence(const Result& result, const Advanced& advanced);

}  // namespace korvex::analysis
