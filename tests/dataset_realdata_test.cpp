// Real solution files and receiver logs through dataset loading and the analysis: the MatRTKLIB
// kinematic RTK solution against the reference trajectory of the same run, checked against an
// independent calculation made here from the file texts, and statistics of a real NMEA log.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/analysis/convergence.h"
#include "internal/analysis/statistics.h"
#include "internal/analysis/trajectory.h"
#include "internal/source/dataset.h"
#include "tests/support/pos_text.h"
#include "tests/support/test_data.h"

namespace korvex {
namespace {

using testing::ENU;
using testing::LLHLine;
using testing::ReadPOSText;

constexpr double kFixedHorizontalP95 = 0.1776;
constexpr double kFixedVerticalP95 = 0.4448;

double P95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double h = (v.size() - 1) * 0.95;
  std::size_t i = static_cast<std::size_t>(h);
  return i + 1 < v.size() ? v[i] + (h - i) * (v[i + 1] - v[i]) : v.back();
}

TEST(TrajectoryRealData, RTKSolutionAgainstTheKinematicReference) {
  source::DatasetOptions options;
  options.POSHeight = "ellipsoidal";
  auto rover = source::LoadDataset(
      {}, testing::TestData("pos/matrtklib_kinematic_rover_1Hz_rtk.pos").string(), options);
  auto reference = source::LoadDataset(
      {}, testing::TestData("pos/matrtklib_kinematic_reference_1Hz.pos").string(), options);
  ASSERT_TRUE(rover && reference);
  const auto& roverRows = rover->Positions.at("RTKLIB LLH");
  const auto& referenceRows = reference->Positions.at("RTKLIB LLH");

  // Both files are GPST, so epochs are matched on relative time; the rover's first epoch comes
  // 2 s after the reference's.
  analysis::Advanced advanced = analysis::DefaultAdvanced();
  advanced.UTC = false;
  advanced.Offset = roverRows.front().Epoch.Sub(referenceRows.front().Epoch).count() / 1e9;
  ASSERT_EQ(advanced.Offset, 2);
  analysis::Options o = analysis::DefaultOptions();
  o.End = rover->Duration;
  auto result = analysis::DynamicPositions(roverRows, referenceRows, o, advanced);
  ASSERT_TRUE(result) << result.error().Text();

  // The same comparison from the file texts: same time stamp, errors around the reference.
  auto roverText = ReadPOSText("pos/matrtklib_kinematic_rover_1Hz_rtk.pos");
  auto referenceText = ReadPOSText("pos/matrtklib_kinematic_reference_1Hz.pos");
  std::vector<double> horizontal, vertical;
  double sumE = 0, sumN = 0, sumU = 0, sqH = 0;
  for (const auto& [stamp, p] : roverText) {
    auto ref = referenceText.find(stamp);
    if (ref == referenceText.end()) continue;
    auto e = ENU(ref->second, p);
    horizontal.push_back(std::hypot(e[0], e[1]));
    vertical.push_back(std::abs(e[2]));
    sumE += e[0];
    sumN += e[1];
    sumU += e[2];
    sqH += e[0] * e[0] + e[1] * e[1];
  }
  const double n = static_cast<double>(horizontal.size());
  ASSERT_EQ(result->Selected, static_cast<std::int64_t>(horizontal.size()));
  EXPECT_NEAR(result->Mean[0], sumE / n, 1e-6);
  EXPECT_NEAR(result->Mean[1], sumN / n, 1e-6);
  EXPECT_NEAR(result->Mean[2], sumU / n, 1e-6);
  EXPECT_NEAR(std::hypot(result->RMSE[0], result->RMSE[1]), std::sqrt(sqH / n), 1e-6);
  EXPECT_NEAR(result->HorizontalP95, P95(horizontal), 1e-6);
  EXPECT_NEAR(result->VerticalP95, P95(vertical), 1e-6);
  EXPECT_NEAR(result->HistogramMax, *std::max_element(horizontal.begin(), horizontal.end()), 1e-6);

  // The figures themselves (reported with the change), to 0.1 mm. The float epochs carry most
  // of the error; the fixed ones stay within decimetres of the reference.
  EXPECT_EQ(result->Total, 531);
  EXPECT_EQ(result->Selected, 531);
  EXPECT_NEAR(result->HorizontalP95, 26.9851, 1e-4);
  EXPECT_NEAR(result->VerticalP95, 47.2380, 1e-4);
  EXPECT_NEAR(std::hypot(result->RMSE[0], result->RMSE[1]), 10.9577, 1e-4);
  EXPECT_NEAR(result->RMSE[2], 18.1346, 1e-4);

  o.Quality = 4;
  auto fixed = analysis::DynamicPositions(roverRows, referenceRows, o, advanced);
  ASSERT_TRUE(fixed) << fixed.error().Text();
  EXPECT_EQ(fixed->Selected, 142);
  EXPECT_NEAR(fixed->HorizontalP95, kFixedHorizontalP95, 1e-4);
  EXPECT_NEAR(fixed->VerticalP95, kFixedVerticalP95, 1e-4);
}

TEST(StatisticsRealData, FixFractionsOfAnRTKLog) {
  auto d = source::LoadDataset({}, testing::TestData("nmea/gpsd_nmea-rtk.log").string(), {});
  ASSERT_TRUE(d) << d.error().Text();
  std::int64_t fixed = 0, dgps = 0, total = 0;
  for (const std::string& source : d->Sources()) {
    analysis::Options o = analysis::DefaultOptions();
    o.End = d->Duration;
    auto r = analysis::Positions(d->Positions.at(source), o);
    ASSERT_TRUE(r) << source << ": " << r.error().Text();
    fixed += r->QualityCounts[4];
    dgps += r->QualityCounts[2];
    total += r->Total;
    EXPECT_DOUBLE_EQ(r->FixedSampleFraction,
                     static_cast<double>(r->QualityCounts[4]) / static_cast<double>(r->Total));
  }
  EXPECT_EQ(fixed, 18);
  EXPECT_EQ(dgps, 104);
  EXPECT_EQ(total, 122);
}

}  // namespace
}  // namespace korvex
