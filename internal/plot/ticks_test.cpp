#include "internal/plot/ticks.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace korvex::plot {
namespace {

TEST(RtkAutoTick, NiceStepsForThirtyUnits) {
  struct Case {
    double perUnit, step;
  } cases[] = {{1, 50}, {0.01, 0.5}, {0.00001, 0.0005}, {0.001, 0.05}, {40, 2000},
               {1.0 / 30, 1}, {0.1, 5}, {3, 100}};
  for (const Case& c : cases) EXPECT_EQ(rtkAutoTick(c.perUnit), c.step) << c.perUnit;
  EXPECT_EQ(rtkAutoTick(0), 1);
  EXPECT_EQ(rtkAutoTick(std::nan("")), 1);
}

TEST(TraceScale, LabelsWithoutFloatNoise) {
  struct Case {
    double perUnit;
    const char* label;
  } cases[] = {{0.00001, "0.5 mm"}, {0.00002, "1 mm"},   {0.0002, "1 cm"}, {0.001, "5 cm"},
               {0.007, "50 cm"},    {0.00007, "5 mm"},   {1, "50 m"},      {0.02, "1 m"},
               {40, "2 km"},        {100, "5 km"},       {3e-6, "0.1 mm"}, {0.0007, "5 cm"}};
  for (const Case& c : cases) EXPECT_EQ(traceScale(c.perUnit).Label, c.label) << c.perUnit;
  // Sweep the zoom range: every label is a 1, 2 or 5 digit with no noise digits.
  for (double m = 0.00002; m < 1e5; m *= 1.07) {
    const std::string label = traceScale(m).Label;
    const std::string number = label.substr(0, label.find(' '));
    EXPECT_LE(number.size(), 4u) << m << " -> " << label;
  }
}

TEST(TimeAxisStep, AtLeastSixtyUnitsApart) {
  EXPECT_EQ(timeAxisStep(0, 1, 600), 0.1);
  EXPECT_EQ(timeAxisStep(0, 60, 600), 6);
  EXPECT_EQ(timeAxisStep(0, 61, 600), 12);
  EXPECT_EQ(timeAxisStep(0, 3600, 1000), 300);
  EXPECT_EQ(timeAxisStep(0, 1e9, 100), 12096000);
}

TEST(TraceTicks, MultiplesWithinBounds) {
  EXPECT_EQ(traceTicks(0, 1, 0.25), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(traceTicks(-3, 7, 5), (std::vector<double>{0, 5}));
  EXPECT_TRUE(traceTicks(0, 1e6, 0.1).empty());
  EXPECT_EQ(traceTicks(0, 409.5, 0.1).size(), 4096u);
  EXPECT_TRUE(traceTicks(std::nan(""), 1, 0.1).empty());
  EXPECT_TRUE(traceTicks(0, INFINITY, 0.1).empty());
  EXPECT_TRUE(traceTicks(0, 1, 0).empty());
  EXPECT_TRUE(traceTicks(2, 1, 0.1).empty());
  EXPECT_TRUE(traceTicks(1e300, 1e300, 1e-300).empty());
  // Past 2^53 the multiples collapse; the walk stops instead of repeating one value.
  EXPECT_LE(traceTicks(9.007199254740992e15, 9.007199254740992e15 + 8, 1).size(), 9u);
}

TEST(TraceTickLabel, DecimalsFollowTheStep) {
  struct Case {
    double value, step;
    const char* text;
  } cases[] = {{0.15, 0.05, "0.15"}, {1.5, 0.5, "1.5"},     {20, 5, "20"},
               {20, 20, "20"},       {-1e-9, 0.5, "0.0"},   {-0.01, 0.5, "-0.0"},
               {-0.0, 1, "0"},       {0.0005, 0.0005, "0.0005"}};
  for (const Case& c : cases) EXPECT_EQ(traceTickLabel(c.value, c.step), c.text) << c.value;
}

TEST(EnuTimeLabel, TimeOfDayByStep) {
  EXPECT_EQ(enuTimeLabel(45296.25, 0.5), "12:34:56.2");
  EXPECT_EQ(enuTimeLabel(45296.25, 10), "12:34:56");
  EXPECT_EQ(enuTimeLabel(45296.25, 300), "12:34");
  EXPECT_EQ(enuTimeLabel(1'765'000'000.99, 0.1), "05:46:40.9");
  EXPECT_EQ(enuTimeLabel(-1, 1), "23:59:59");
  EXPECT_EQ(enuTimeLabel(0.9999999999, 0.1), "00:00:01.0");
  EXPECT_EQ(enuTimeLabel(std::nan(""), 1), "");
}

}  // namespace
}  // namespace korvex::plot
