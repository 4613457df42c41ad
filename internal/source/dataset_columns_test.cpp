/*
 * Checks that a SignalSeries built from a vector of SignalRecord rows gives every row back
 * unchanged, both by iterating it and through Observation(i) by index. The rows mix plain values
 * with values the test's own comments mark as kept whole: a CNR off the 1/16 step, a negative
 * zero, an elevation out of range, an older Updated time, altered text and a usage time older than
 * its row. Two helpers do the work. One flattens a record into a tuple, so a single equality
 * covers every field and prints them all on failure. The other builds the shared baseline row from
 * a time and a CNR.
 */
#include "internal/source/dataset_columns.h"

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace korvex::source {
namespace {

// Times go in as UnixNano integers, so the comparison is exact to the nanosecond. The tuple keeps
// the field order fixed for gtest's diff output.
auto fields(const SignalRecord& r) {
  const Signal& s = r.Signal;
  return std::make_tuple(r.Elapsed, s.Frozen, s.Source, s.System, s.Satellite, s.ID, s.Label,
                         s.SignalID, s.Code, s.Band, s.CNR, s.Valid, s.Updated.UnixNano(),
                         s.Elevation, s.Azimuth, s.SkyValid, s.Used, s.UsageUpdated.UnixNano());
}

// Updated is derived from t, so each row gets a distinct stamp; for example t = 2 gives
// 2'000'000'000 ns. Every field not set here keeps the Signal default.
SignalRecord Row(double t, double cnr) {
  SignalRecord r;
  r.Elapsed = t;
  r.Signal = Signal{.Source = "NMEA", .System = "GP", .Satellite = "05", .ID = "GSV 1",
                    .CNR = cnr, .Valid = true,
                    .Updated = tervik::Time::FromUnixNano(static_cast<std::int64_t>(t * 1e9)),
                    .Elevation = 45, .Azimuth = 120, .SkyValid = true};
  return r;
}

// Rows the packed form holds and rows it cannot (kept whole) read back exactly, in order.
TEST(SignalSeries, EveryRowReadsBackAsStored) {
  std::vector<SignalRecord> rows;
  rows.push_back(Row(0, 40));
  rows.push_back(Row(1, 41.0625));  // a 1/16 dB-Hz step
  rows.push_back(Row(2, 41.3));     // not one: kept whole
  // Negative zero compares equal to 0.0 with ==, so only the signbit check at the end can show
  // whether its sign survived.
  rows.push_back(Row(2, -0.0));
  rows.push_back(Row(3, 40));
  rows.back().Signal.Label = "G05";
  rows.back().Signal.Used = true;
  rows.back().Signal.UsageUpdated = rows.back().Signal.Updated;
  rows.push_back(Row(4, 39));
  rows.back().Signal.Label = "G05";
  rows.back().Signal.Elevation = 300;  // out of range: kept whole
  rows.push_back(Row(5, 38));
  // Row 5 keeps its own Elapsed of 5 but takes the Updated stamp of row 1, whose t is 1.
  rows.back().Signal.Updated = rows[1].Signal.Updated;  // updated four frames earlier
  rows.push_back(Row(6, 37));
  rows.back().Signal.Satellite = "05 / x";  // texts other than the key's
  rows.push_back(Row(7, 36));
  rows.back().Signal.Used = true;
  rows.back().Signal.UsageUpdated = rows[0].Signal.Updated;  // usage older than the row
  rows.push_back(Row(8, 35));

  const SignalSeries series = SignalSeries::FromRecords(rows);
  ASSERT_EQ(series.size(), rows.size());
  std::size_t i = 0;
  for (const SignalRecord& r : series) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fields(r), fields(rows[i]));
    const SignalObservation o = series.Observation(i);
    // Observation(i) must agree with the record the iterator yields at the same position, not only
    // with the input.
    EXPECT_EQ(std::make_tuple(o.Elapsed, o.CNR, o.Valid, o.Elevation, o.Azimuth, o.SkyValid, o.Used),
              std::make_tuple(r.Elapsed, r.Signal.CNR, r.Signal.Valid, r.Signal.Elevation,
                              r.Signal.Azimuth, r.Signal.SkyValid, r.Signal.Used));
    ++i;
  }
  // This catches an iterator that stops early or runs past size().
  EXPECT_EQ(i, rows.size());
  // The tuple equality above cannot tell -0.0 from 0.0; this line checks the sign bit directly.
  EXPECT_TRUE(std::signbit(series[3].Signal.CNR));
}

}  // namespace
}  // namespace korvex::source
