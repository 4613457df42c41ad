#include "internal/analysis/convergence.h"

#include <cmath>
#include <optional>

namespace korvex::analysis {

std::vector<ConvergenceEvent> Convergence(const Result& result, const Advanced& advanced) {
  std::vector<ConvergenceEvent> events;
  const std::string& mode = result.Options.Reference;
  if (!(advanced.Hold > 0) || advanced.Validate() || (mode != "truth" && mode != "trajectory")) {
    return events;
  }
  bool converged = false;
  bool everConverged = false;
  double attemptStart = result.Options.Start;
  std::optional<double> previous;
  std::optional<double> candidate;
  for (std::size_t i = 0; i < result.Points.size(); ++i) {
    const model::Point& p = result.Points[i];
    const double t = result.Times[i];
    const double h = std::sqrt(p.E * p.E + p.N * p.N);
    const double v = std::abs(p.U);
    // The first point always carries a break, but nothing was covered before it to lose: the
    // first attempt runs from the analysis start, so the time to the first fix counts.
    const bool interrupted =
        previous && (result.BreakBefore[i] || t - *previous > result.Options.GapSeconds);
    if (interrupted) {
      if (converged) events.push_back({"coverage lost", t, t, 0});
      converged = false;
      candidate.reset();
      attemptStart = t;
    }
    if (converged) {
      if (h > advanced.KeepH || v > advanced.KeepV) {
        events.push_back({"threshold lost", t, t, 0});
        converged = false;
        candidate.reset();
        attemptStart = t;
      }
    } else if (h <= advanced.EnterH && v <= advanced.EnterV) {
      if (!candidate) candidate = t;
      if (t - *candidate >= advanced.Hold) {
        events.push_back({everConverged ? "recovered" : "converged", *candidate, t, t - attemptStart});
        converged = true;
        everConverged = true;
      }
    } else {
      candidate.reset();
    }
    previous = t;
  }
  return events;
}

}  // namespace korvex::analysis
