#include "internal/analysis/signal_statistics.h"

#include <algorithm>
#include <vector>

#include "internal/analysis/statistics.h"

namespace korvex::analysis {

SignalResult Signals(const source::SignalSeries& rows, double start, double end, double gap) {
  SignalResult r;
  std::vector<double> values;
  double sum = 0;
  double previous = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const source::SignalObservation row = rows.Observation(i);
    const double before = previous;
    previous = row.Elapsed;
    if (i > 0 && row.Elapsed - before > gap) {
      double overlap = std::min(row.Elapsed, end) - std::max(before, start);
      if (overlap > 0) {
        r.Gaps++;
        r.GapSeconds += overlap;
      }
    }
    if (row.Elapsed < start || row.Elapsed > end) continue;
    r.Total++;
    if (!row.Valid) continue;
    r.Valid++;
    values.push_back(row.CNR);
    sum += row.CNR;
    if (row.SkyValid) {
      int bin = std::clamp(row.Elevation / 5, 0, 17);
      r.ElevationMean[static_cast<std::size_t>(bin)] += row.CNR;
      r.ElevationCount[static_cast<std::size_t>(bin)]++;
    }
  }
  if (r.Valid > 0) r.Mean = sum / static_cast<double>(r.Valid);
  if (r.Total > 0) r.ValidFraction = static_cast<double>(r.Valid) / static_cast<double>(r.Total);
  r.P05 = Quantile(values, 0.05);
  r.Median = Quantile(values, 0.5);
  r.P95 = Quantile(values, 0.95);
  for (std::size_t b = 0; b < r.ElevationMean.size(); ++b) {
    if (r.ElevationCount[b] > 0) r.ElevationMean[b] /= static_cast<double>(r.ElevationCount[b]);
  }
  return r;
}

}  // namespace korvex::analysis
