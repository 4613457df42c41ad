#include "internal/analysis/convergence.h"

#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/analysis/test_tracks.h"

namespace korvex::analysis {
namespace {

using testing::Record;

// A result with absolute errors: the records' east offsets are their horizontal errors.
Result Errors(const std::vector<source::PositionRecord>& rows, double start, double end) {
  Options o = DefaultOptions();
  o.Reference = "truth";
  o.Lat = testing::kBaseLat;
  o.Lon = testing::kBaseLon;
  o.Height = testing::kBaseH;
  o.Start = start;
  o.End = end;
  return *Positions(rows, o);
}

Advanced Thresholds() {
  Advanced a = DefaultAdvanced();
  a.EnterH = 1;
  a.EnterV = 1;
  a.KeepH = 2;
  a.KeepV = 2;
  a.Hold = 2;
  return a;
}

::testing::Matcher<ConvergenceEvent> Event(const std::string& kind, double start, double confirmed,
                                           double delay) {
  using ::testing::DoubleNear;
  using ::testing::Field;
  return ::testing::AllOf(Field(&ConvergenceEvent::Kind, kind),
                          Field(&ConvergenceEvent::Start, DoubleNear(start, 1e-9)),
                          Field(&ConvergenceEvent::Confirmed, DoubleNear(confirmed, 1e-9)),
                          Field(&ConvergenceEvent::Delay, DoubleNear(delay, 1e-9)));
}

TEST(Convergence, ConvergedLostAndRecovered) {
  std::vector<source::PositionRecord> rows{
      Record(0, 0.5, 0, 0), Record(1, 0.5, 0, 0), Record(2, 0.5, 0, 0),  // converged at 2
      Record(3, 1.9, 0, 0),                                              // inside the keep limit
      Record(4, 2.5, 0, 0),                                              // threshold lost
      Record(5, 0.2, 0, 0), Record(6, 0.2, 0, 0), Record(7, 0.2, 0, 0),  // recovered at 7
      Record(12, 0.2, 0, 0),                                             // coverage lost
      Record(13, 0.2, 0, 0), Record(14, 0.2, 0, 0)};                     // recovered at 14
  auto events = Convergence(Errors(rows, 0, 14), Thresholds());
  EXPECT_THAT(events, ::testing::ElementsAre(
                          Event("converged", 0, 2, 2), Event("threshold lost", 4, 4, 0),
                          Event("recovered", 5, 7, 3), Event("coverage lost", 12, 12, 0),
                          Event("recovered", 12, 14, 2)));
}

TEST(Convergence, FirstAttemptCountsFromTheAnalysisStart) {
  // No valid fix before 5 s: the time to the first convergence includes those 5 s.
  std::vector<source::PositionRecord> rows{testing::Invalid(0), testing::Invalid(2.5),
                                           Record(5, 0.5, 0, 0), Record(6, 0.5, 0, 0),
                                           Record(7, 0.5, 0, 0)};
  auto events = Convergence(Errors(rows, 0, 7), Thresholds());
  EXPECT_THAT(events, ::testing::ElementsAre(Event("converged", 5, 7, 7)));
}

TEST(Convergence, OnlyForAbsoluteErrorsWithAHold) {
  std::vector<source::PositionRecord> rows{Record(0, 0.5, 0, 0), Record(1, 0.5, 0, 0),
                                           Record(2, 0.5, 0, 0)};
  Advanced noHold = Thresholds();
  noHold.Hold = 0;
  EXPECT_TRUE(Convergence(Errors(rows, 0, 2), noHold).empty());
  Options average = DefaultOptions();
  average.End = 2;
  EXPECT_TRUE(Convergence(*Positions(rows, average), Thresholds()).empty());
  Advanced invalid = Thresholds();
  invalid.KeepH = 0.5;
  EXPECT_TRUE(Convergence(Errors(rows, 0, 2), invalid).empty());
}

}  // namespace
}  // namespace korvex::analysis
