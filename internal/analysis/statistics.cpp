#include "internal/analysis/statistics.h"

#include <algorithm>
#include <cmath>

#include "internal/model/origin.h"

namespace korvex::analysis {
namespace {

constexpr double kPolarRadius = 6356752.314245179;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Quantile over values it may reorder.
double quantileInPlace(std::span<double> v, double p) {
  if (v.empty()) return 0;
  // Only ranks i and i + 1 of the sorted order are needed: a selection, not a full sort.
  const std::size_t n = v.size();
  double h = static_cast<double>(n - 1) * p;
  std::size_t i = static_cast<std::size_t>(h);
  if (i >= n - 1) return *std::max_element(v.begin(), v.end());
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
  const double next = *std::min_element(v.begin() + static_cast<std::ptrdiff_t>(i) + 1, v.end());
  return v[i] + (h - static_cast<double>(i)) * (next - v[i]);
}

// Records per fix quality; the usual small qualities without a map lookup each.
class qualityCounter {
 public:
  void Add(int quality) {
    if (quality >= 0 && quality < static_cast<int>(small_.size())) {
      small_[static_cast<std::size_t>(quality)]++;
    } else {
      other_[quality]++;
    }
  }
  std::map<int, std::int64_t> Counts() const {
    std::map<int, std::int64_t> counts = other_;
    for (std::size_t q = 0; q < small_.size(); ++q) {
      if (small_[q] > 0) counts[static_cast<int>(q)] = small_[q];
    }
    return counts;
  }

 private:
  std::array<std::int64_t, 16> small_{};
  std::map<int, std::int64_t> other_;
};

}  // namespace

double Quantile(std::span<const double> values, double p) {
  std::vector<double> v(values.begin(), values.end());
  return quantileInPlace(v, p);
}

tervik::Result<Result> Positions(std::span<const source::PositionRecord> rows,
                                 const Options& options) {
  return detail::positions(rows, options, nullptr);
}

namespace detail {

LLH ecefLLH(const model::Vec3& xyz) {
  using model::detail::kEccentricitySquared;
  using model::detail::kSemiMajorAxis;
  const double x = xyz[0], y = xyz[1], z = xyz[2];
  const double p = std::sqrt(x * x + y * y);
  const double lon = std::atan2(y, x);
  if (p < 1e-8) return {z < 0 ? -90.0 : 90.0, 0, std::abs(z) - kPolarRadius};
  double lat = std::atan2(z, (1 - kEccentricitySquared) * p);
  double h = 0;
  for (int i = 0; i < 12; ++i) {
    double s = std::sin(lat);
    double n = kSemiMajorAxis / std::sqrt(1 - kEccentricitySquared * s * s);
    h = p / std::cos(lat) - n;
    lat = std::atan2(z, p * (1 - kEccentricitySquared * n / (n + h)));
  }
  return {lat * kDegreesPerRadian, lon * kDegreesPerRadian, h};
}

tervik::Result<Result> positions(std::span<const source::PositionRecord> rows,
                                 const Options& options, const ReferenceAt& referenceAt) {
  if (tervik::Error err = options.Validate()) return tervik::Fail(err);
  Result r;
  r.Options = options;
  double fixedSeconds = 0;
  bool breakFlag = true;
  qualityCounter qualities;
  r.Rows.reserve(rows.size());
  r.BreakBefore.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const source::PositionRecord& row = rows[i];
    if (i + 1 < rows.size()) {
      double next = rows[i + 1].Elapsed;
      double spacing = next - row.Elapsed;
      double overlap = std::min(next, options.End) - std::max(row.Elapsed, options.Start);
      if (overlap > 0) {
        if (spacing > 0 && spacing <= options.GapSeconds) {
          r.CoveredSeconds += overlap;
          if (row.Quality == 4) fixedSeconds += overlap;
        } else if (spacing > options.GapSeconds) {
          r.GapSeconds += overlap;
        }
      }
    }
    if (row.Elapsed < options.Start || row.Elapsed > options.End) continue;
    r.Source = row.Source;
    r.Total++;
    qualities.Add(row.Quality);
    if (row.Valid) r.Valid++;
    bool selected = row.Valid && (options.Quality == -1 || options.Quality == row.Quality);
    std::optional<LLH> reference;
    if (selected && referenceAt) {
      reference = referenceAt(row);
      selected = reference.has_value();
    }
    if (selected) {
      r.Rows.push_back(&row);
      r.BreakBefore.push_back(breakFlag);
      if (reference) r.References.push_back(*reference);
    }
    breakFlag = !selected;
  }
  r.QualityCounts = qualities.Counts();
  if (r.Total > 0) {
    r.FixedSampleFraction = static_cast<double>(r.QualityCounts[4]) / static_cast<double>(r.Total);
    if (r.QualityCounts[4] == 0) r.QualityCounts.erase(4);
  }
  if (r.CoveredSeconds > 0) r.FixedTimeFraction = fixedSeconds / r.CoveredSeconds;
  const std::size_t n = r.Rows.size();
  if (n == 0) {
    return tervik::Fail(
        tervik::Error::New("no valid positions in the selected source, interval and quality"));
  }

  if (!referenceAt) {
    LLH reference{};
    if (options.Reference == "average") {
      model::Vec3 sum{};
      for (const auto& row : r.Rows) {
        for (int k = 0; k < 3; ++k) sum[k] += row->Position.XYZ[k];
      }
      for (double& s : sum) s /= static_cast<double>(n);
      reference = ecefLLH(sum);
    } else if (options.Reference == "start" || options.Reference == "end") {
      const auto& p = options.Reference == "start" ? *r.Rows.front() : *r.Rows.back();
      reference = {p.Position.Lat, p.Position.Lon, p.Position.H};
    } else {
      reference = {options.Lat, options.Lon, options.Height};
    }
    r.References.assign(n, reference);
  }

  std::vector<double> horizontal, vertical;
  horizontal.reserve(n);
  vertical.reserve(n);
  r.Points.reserve(n);
  r.Times.reserve(n);
  ENU sum{}, squares{};
  std::int64_t overH = 0, overV = 0;
  std::optional<model::Origin> origin;
  for (std::size_t k = 0; k < n; ++k) {
    const LLH& ref = r.References[k];
    if (!origin || origin->Lat() != ref[0] || origin->Lon() != ref[1] || origin->H() != ref[2]) {
      origin = model::NewOrigin(ref[0], ref[1], ref[2]);
    }
    const source::PositionRecord& row = *r.Rows[k];
    model::Point p = origin->Display(row.Position, row.Elapsed, row.Quality);
    const ENU e{p.E, p.N, p.U};
    for (int a = 0; a < 3; ++a) {
      sum[a] += e[a];
      squares[a] += e[a] * e[a];
    }
    double h = std::sqrt(p.E * p.E + p.N * p.N);
    double v = std::abs(p.U);
    horizontal.push_back(h);
    vertical.push_back(v);
    if (options.HorizontalLimit > 0 && h > options.HorizontalLimit) overH++;
    if (options.VerticalLimit > 0 && v > options.VerticalLimit) overV++;
    r.Points.push_back(p);
    r.Times.push_back(row.Elapsed);
  }
  const double count = static_cast<double>(n);
  r.Selected = static_cast<std::int64_t>(n);
  if (referenceAt) r.Options.Reference = "trajectory";
  r.ReferenceLLH = r.References.front();
  for (int a = 0; a < 3; ++a) {
    r.Mean[a] = sum[a] / count;
    r.RMSE[a] = std::sqrt(squares[a] / count);
    r.StdDev[a] = std::sqrt(std::max(0.0, squares[a] / count - r.Mean[a] * r.Mean[a]));
  }
  // The selection reorders the errors; the histogram below does not depend on their order.
  r.HorizontalP95 = quantileInPlace(horizontal, 0.95);
  r.VerticalP95 = quantileInPlace(vertical, 0.95);
  if (options.HorizontalLimit > 0) r.HorizontalExceedFraction = static_cast<double>(overH) / count;
  if (options.VerticalLimit > 0) r.VerticalExceedFraction = static_cast<double>(overV) / count;
  const model::Point& first = r.Points.front();
  const model::Point& last = r.Points.back();
  r.DriftENU = {last.E - first.E, last.N - first.N, last.U - first.U};
  r.HistogramMax = *std::max_element(horizontal.begin(), horizontal.end());
  for (double e : horizontal) {
    int bin = r.HistogramMax > 0 ? static_cast<int>(std::floor(10 * e / r.HistogramMax)) : 0;
    r.HorizontalHistogram[static_cast<std::size_t>(std::min(bin, 9))]++;
  }
  return r;
}

}  // namespace detail
}  // namespace korvex::analysis
