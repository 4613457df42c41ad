#include "internal/analysis/trajectory.h"

#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/analysis/test_tracks.h"

namespace korvex::analysis {
namespace {

using testing::Record;

Options Truthless(double end) {
  Options o = DefaultOptions();
  o.End = end;
  return o;
}

Advanced Relative() {
  Advanced a = DefaultAdvanced();
  a.UTC = false;
  return a;
}

TEST(AdvancedValidate, Messages) {
  Advanced a = DefaultAdvanced();
  EXPECT_FALSE(a.Validate());
  a.Offset = INFINITY;
  EXPECT_EQ(a.Validate().Text(), "advanced values must be finite");
  a = DefaultAdvanced();
  a.Tolerance = 0;
  EXPECT_EQ(a.Validate().Text(), "tolerance must be positive; hold cannot be negative");
  a = DefaultAdvanced();
  a.Hold = 10;
  a.EnterH = 0.05;
  a.EnterV = 0.1;
  a.KeepH = 0.02;
  a.KeepV = 0.1;
  EXPECT_EQ(a.Validate().Text(),
            "convergence requires positive entry thresholds and keep thresholds >= entry "
            "thresholds");
}

TEST(DynamicPositions, NearestReferenceEpochWithinTolerance) {
  // Reference epochs at 0, 1 and 2 s, each 1, 2 and 3 m north of the base point.
  std::vector<source::PositionRecord> reference{Record(0, 0, 1, 0), Record(1, 0, 2, 0),
                                                Record(2, 0, 3, 0)};
  // Rover at the base point: 0.05 s after 0 (matched), 0.15 s after 1 (unmatched, the next
  // selected point gets a break), 0.05 s before 2 (matched).
  std::vector<source::PositionRecord> rover{Record(0.05, 0, 0, 0), Record(1.15, 0, 0, 0),
                                            Record(1.95, 0, 0, 0)};
  auto r = DynamicPositions(rover, reference, Truthless(3), Relative());
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Options.Reference, "trajectory");
  EXPECT_EQ(r->Total, 3);
  EXPECT_EQ(r->Selected, 2);
  ASSERT_EQ(r->Points.size(), 2u);
  EXPECT_NEAR(r->Points[0].N, -1, 1e-5);
  EXPECT_NEAR(r->Points[1].N, -3, 1e-5);
  EXPECT_THAT(r->BreakBefore, ::testing::ElementsAre(true, true));
  EXPECT_NEAR(r->ReferenceLLH[0], reference[0].Position.Lat, 1e-12);
  EXPECT_NE(r->References[0], r->References[1]);

  // Exactly halfway between two reference epochs: the earlier one.
  Advanced wide = Relative();
  wide.Tolerance = 0.5;
  std::vector<source::PositionRecord> halfway{Record(1.5, 0, 0, 0)};
  r = DynamicPositions(halfway, reference, Truthless(3), wide);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_NEAR(r->Points[0].N, -2, 1e-5);
}

TEST(DynamicPositions, OffsetAndUTCRequirements) {
  std::vector<source::PositionRecord> reference{Record(15, 0, 1, 0)};
  std::vector<source::PositionRecord> rover{Record(5, 0, 0, 0)};
  Advanced a = Relative();
  a.Offset = 10;
  auto r = DynamicPositions(rover, reference, Truthless(5), a);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Selected, 1);

  auto noUTC = DynamicPositions(rover, reference, Truthless(5), DefaultAdvanced());
  ASSERT_FALSE(noUTC);
  EXPECT_EQ(noUTC.error().Text(), "reference UTC unavailable; choose explicit relative alignment");

  reference[0].UTC = tervik::Time::Date(2024, 1, 1, 0, 0, 15, 0);
  noUTC = DynamicPositions(rover, reference, Truthless(5), DefaultAdvanced());
  ASSERT_FALSE(noUTC);
  EXPECT_EQ(noUTC.error().Text(), "rover UTC unavailable; choose explicit relative alignment");

  rover[0].UTC = tervik::Time::Date(2024, 1, 1, 0, 0, 14, 950000000);
  EXPECT_TRUE(DynamicPositions(rover, reference, Truthless(5), DefaultAdvanced()));

  std::vector<source::PositionRecord> empty{testing::Invalid(0)};
  auto none = DynamicPositions(rover, empty, Truthless(5), Relative());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "reference has no valid positions");
}

}  // namespace
}  // namespace korvex::analysis
