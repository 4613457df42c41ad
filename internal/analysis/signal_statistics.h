// C/N0 statistics of one signal key over an interval: validity, gaps, mean and percentiles, and
// the mean C/N0 per 5 degree elevation bin.
#pragma once

#include <array>
#include <cstdint>

#include "internal/source/dataset.h"

namespace korvex::analysis {

struct SignalResult {
  std::int64_t Total = 0;  // signal records inside the interval
  std::int64_t Valid = 0;  // of those, with a valid C/N0
  std::int64_t Gaps = 0;   // spacings over the gap limit that overlap the interval
  double Mean = 0;         // dB-Hz, over valid records
  double P05 = 0;
  double Median = 0;
  double P95 = 0;
  double ValidFraction = 0;
  double GapSeconds = 0;  // interval time inside those gaps
  std::array<double, 18> ElevationMean{};  // per 5 degree bin
  std::array<std::int64_t, 18> ElevationCount{};
};

// The statistics of one signal key's records (file order) over [start, end] with gap limit `gap`.
SignalResult Signals(const source::SignalSeries& rows, double start, double end, double gap);

}  // namespace korvex::analysis
