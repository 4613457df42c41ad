#include "internal/analysis/trajectory.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvex::analysis {
namespace {

struct sample {
  double t = 0;
  const source::PositionRecord* record = nullptr;
};

std::optional<double> epochTime(const source::PositionRecord& r, bool utc) {
  if (!utc) return r.Elapsed;
  if (r.UTC.IsZero()) return std::nullopt;
  return static_cast<double>(r.UTC.UnixNano()) / 1e9;
}

}  // namespace

Advanced DefaultAdvanced() { return Advanced{}; }

tervik::Error Advanced::Validate() const {
  for (double v : {Offset, Tolerance, EnterH, EnterV, KeepH, KeepV, Hold}) {
    if (!std::isfinite(v)) return tervik::Error::New("advanced values must be finite");
  }
  if (Tolerance <= 0 || Hold < 0) {
    return tervik::Error::New("tolerance must be positive; hold cannot be negative");
  }
  if (Hold > 0 && (EnterH <= 0 || EnterV <= 0 || KeepH < EnterH || KeepV < EnterV)) {
    return tervik::Error::New(
        "convergence requires positive entry thresholds and keep thresholds >= entry thresholds");
  }
  return {};
}

tervik::Result<Result> DynamicPositions(std::span<const source::PositionRecord> rows,
                                        std::span<const source::PositionRecord> reference,
                                        const Options& options, const Advanced& advanced) {
  if (tervik::Error err = advanced.Validate()) return tervik::Fail(err);
  std::vector<sample> samples;
  for (const source::PositionRecord& r : reference) {
    if (!r.Valid) continue;
    auto t = epochTime(r, advanced.UTC);
    if (!t) {
      return tervik::Fail(
          tervik::Error::New("reference UTC unavailable; choose explicit relative alignment"));
    }
    samples.push_back(sample{*t, &r});
  }
  if (samples.empty()) return tervik::Fail(tervik::Error::New("reference has no valid positions"));
  std::stable_sort(samples.begin(), samples.end(),
                   [](const sample& a, const sample& b) { return a.t < b.t; });
  if (advanced.UTC) {
    for (const source::PositionRecord& r : rows) {
      if (r.Valid && r.UTC.IsZero()) {
        return tervik::Fail(
            tervik::Error::New("rover UTC unavailable; choose explicit relative alignment"));
      }
    }
  }
  auto referenceAt = [&](const source::PositionRecord& r) -> std::optional<LLH> {
    auto rt = epochTime(r, advanced.UTC);
    if (!rt) return std::nullopt;
    const double t = *rt + advanced.Offset;
    auto it = std::lower_bound(samples.begin(), samples.end(), t,
                               [](const sample& s, double v) { return s.t < v; });
    const sample* best = nullptr;
    if (it != samples.end()) best = &*it;
    // The earlier sample wins a tie.
    if (it != samples.begin() && (best == nullptr || t - std::prev(it)->t <= best->t - t)) {
      best = &*std::prev(it);
    }
    if (std::abs(best->t - t) > advanced.Tolerance) return std::nullopt;
    const model::Geodetic& g = best->record->Position;
    return LLH{g.Lat, g.Lon, g.H};
  };
  return detail::positions(rows, options, referenceAt);
}

}  // namespace korvex::analysis
