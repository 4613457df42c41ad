// Position statistics of one source of a dataset over an interval: coverage and gaps, fix
// fractions, the reference position, east/north/up errors around it with 95th percentiles, limit
// exceedance, drift and a horizontal error histogram. Pure functions of the records and options.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/analysis/options.h"
#include "internal/model/point.h"
#include "internal/source/dataset.h"
#include "tervik/base/error.h"

namespace korvex::analysis {

using LLH = std::array<double, 3>;  // latitude, longitude (degrees), ellipsoidal height (m)
using ENU = std::array<double, 3>;  // east, north, up (m)

struct Result {
  std::string Source;
  analysis::Options Options;  // Reference becomes "trajectory" for trajectory comparisons
  std::int64_t Total = 0;     // records inside the interval
  std::int64_t Valid = 0;     // of those, valid
  std::int64_t Selected = 0;  // valid, passing the quality filter (and matched to a reference)
  std::map<int, std::int64_t> QualityCounts;  // over all records inside the interval
  double FixedSampleFraction = 0;
  std::optional<double> FixedTimeFraction;  // absent when no time is covered
  double CoveredSeconds = 0;
  double GapSeconds = 0;
  LLH ReferenceLLH{};
  ENU Mean{};
  ENU RMSE{};
  ENU StdDev{};  // population
  double HorizontalP95 = 0;
  double VerticalP95 = 0;
  std::optional<double> HorizontalExceedFraction;  // absent when the limit is 0
  std::optional<double> VerticalExceedFraction;
  ENU DriftENU{};
  std::array<std::int64_t, 10> HorizontalHistogram{};
  double HistogramMax = 0;
  // Per selected record (not exported):
  // Around the record's reference: T, E, N, U and the quality; the geodetic position is the
  // record's (Rows), so the points carry none.
  std::vector<model::Point> Points;
  std::vector<double> Times;
  // The selected records themselves: they point into the records the statistics were computed
  // from (a dataset's, which never change) and are valid as long as those live.
  std::vector<const source::PositionRecord*> Rows;
  std::vector<LLH> References;
  std::vector<bool> BreakBefore;  // the previous in-interval record was not selected
};

// The linear interpolation between closest ranks at (n-1)*p of the sorted values; 0 when empty.
double Quantile(std::span<const double> values, double p);

// The statistics of one source's records (file order) around the options' fixed reference.
// Errors: the options' validation, "no valid positions in the selected source, interval and
// quality".
tervik::Result<Result> Positions(std::span<const source::PositionRecord> rows, const Options& options);

namespace detail {

// The reference of one record, when there is one.
using ReferenceAt = std::function<std::optional<LLH>(const source::PositionRecord&)>;

// Positions with a per-record reference when `referenceAt` is set (trajectory comparison).
tervik::Result<Result> positions(std::span<const source::PositionRecord> rows,
                                 const Options& options, const ReferenceAt& referenceAt);

// WGS-84 ECEF metres to latitude, longitude (degrees) and ellipsoidal height.
LLH ecefLLH(const model::Vec3& xyz);

}  // namespace detail

}  // namespace korvex::analysis
