/*
 * Tests the rover plot at three levels: how raw NMEA rows and PPK solution rows become plotted
 * times, how the summary text reads for each layer, and how the hit index picks the point under
 * the pointer. A fixture then writes a raw log with no positions and a solution file with three
 * rows, selects it in a RoverPlot bound to a WindowState, and polls until loading ends. It checks
 * that the loaded points take the place of the live points and that closing puts the live points
 * back.
 */
#include "internal/ui/plots/rover_plot.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace korvex::ui {
namespace {

using korvex::testing::TempDir;

constexpr double kJan5 = 1704412800;  // 2024-01-05 00:00:00 UTC

// Builds a valid row at a fixed geodetic position, with the quality written both to the row and to
// its point. utc and epoch default to empty times, so a caller can give either, both or neither.
ppk::positionRow row(double timeOfDay, tervik::Time utc = {}, tervik::Time epoch = {}, int q = 1) {
  ppk::positionRow r;
  r.valid = true;
  r.quality = q;
  r.point.Quality = q;
  r.point.Position = std::make_shared<model::Geodetic>(model::Geodetic{35, 137, 100, {}});
  r.timeOfDay = timeOfDay;
  r.utc = utc;
  r.epoch = epoch;
  return r;
}

// Goes through integer nanoseconds, so the product is truncated: 7.25 s becomes exactly 7250000000
// ns.
tervik::Time at(double unix) { return tervik::Time::FromUnixNano(static_cast<std::int64_t>(unix * 1e9)); }

TEST(RoverPlotPoints, RawTimesOfDayFollowTheSolutionsDayOrBecomeRelative) {
  // A solution at 2024-01-05 10:00:18 GPS time is 10:00:00 UTC; raw times of day 35999.5 s on.
  const std::vector<ppk::positionRow> solution{row(0, {}, at(kJan5 + 36018))};
  // These rows carry only a time of day, so their day is taken from the solution: the first one
  // lands 35999.5 s after the start of that day.
  const std::vector<ppk::positionRow> raw{row(35999.5), row(36001)};
  RoverPoints p = roverPlotPoints(raw, solution, "GPST");
  ASSERT_EQ(p.solution.size(), 1u);
  EXPECT_DOUBLE_EQ(p.solution[0].T, kJan5 + 36000);
  EXPECT_DOUBLE_EQ(p.raw[0].T, kJan5 + 35999.5);
  EXPECT_DOUBLE_EQ(p.raw[1].T, kJan5 + 36001);
  EXPECT_FALSE(p.relative);

  // With no solution there is no day to attach, so raw times become offsets from the first raw
  // row: 36001 - 35999.5 = 1.5.
  p = roverPlotPoints(raw, {}, "");
  EXPECT_TRUE(p.relative);
  EXPECT_DOUBLE_EQ(p.raw[0].T, 0);
  EXPECT_DOUBLE_EQ(p.raw[1].T, 1.5);

  // Raw rows with their own UTC keep it; a UTC solution is taken as it is.
  p = roverPlotPoints(std::vector<ppk::positionRow>{row(5, at(kJan5 + 7.25))},
                      std::vector<ppk::positionRow>{row(0, {}, at(kJan5 + 9))}, "UTC");
  EXPECT_DOUBLE_EQ(p.raw[0].T, kJan5 + 7.25);
  EXPECT_DOUBLE_EQ(p.solution[0].T, kJan5 + 9);
}

TEST(RoverSummary, TextOfEachLayerAndRangeLabels) {
  RoverSummary s;
  s.relative = true;
  // A relative summary prints its times as seconds to three decimals, and with no solution the PPK
  // line reads "No solution loaded".
  s.raw = {2, 0, 0, 0, 1.5};
  EXPECT_EQ(s.text("/p/rover.log", kRoverLayerRaw),
            "Rover summary - NMEA\r\nRover file: /p/rover.log\r\n"
            "NMEA: 2 points | 0.000 s to 1.500 s\r\nPPK: No solution loaded");

  s = {};
  s.solutionFile = "/p/rov_rover.pos";
  // The end time sits just under a whole second yet prints as .000 of the next second, so the
  // label rounds to milliseconds. Other is the count less FIX and FLOAT: 5 - 2 - 1 = 2.
  s.solved = {5, 2, 1, kJan5 + 36000, kJan5 + 36004.9999999996};
  EXPECT_EQ(s.text("/p/rover.log", kRoverLayerSolution),
            "Rover summary - PPK\r\nRover file: /p/rover.log\r\nNMEA: No valid positions\r\n"
            "PPK file: /p/rov_rover.pos\r\n"
            "PPK: 5 points | 2024-01-05 10:00:00.000 to 2024-01-05 10:00:05.000 UTC\r\n"
            "FIX 2 | FLOAT 1 | Other 2");
}

TEST(RoverHitIndex, NearestWithinSevenPixelsAndThePPKLayerOnTies) {
  RoverHitIndex hits;
  const plot::View view{0, 0, 2};
  const graphics::Rect bounds{100, 100, 300, 300};
  EXPECT_EQ(hits.nearest(150, 150), -1);  // never built
  // reset records the view, plot bounds and origin the hits are built for; builtFor compares
  // against exactly these three.
  hits.reset(view, bounds, std::nullopt);
  hits.add(150, 150, kRoverLayerRaw);
  hits.add(156, 150, kRoverLayerSolution);
  hits.add(200, 200, kRoverLayerRaw);
  EXPECT_EQ(hits.nearest(153, 150), kRoverLayerSolution);  // 3 px from both
  EXPECT_EQ(hits.nearest(149, 150), kRoverLayerRaw);
  EXPECT_EQ(hits.nearest(200, 207), kRoverLayerRaw);  // exactly 7 px
  EXPECT_EQ(hits.nearest(200, 208), -1);
  EXPECT_EQ(hits.nearest(99, 150), -1);  // outside the plot
  EXPECT_TRUE(hits.builtFor(view, bounds, std::nullopt));
  // A change in any one of the three makes the index stale.
  EXPECT_FALSE(hits.builtFor({0, 0, 3}, bounds, std::nullopt));
  EXPECT_FALSE(hits.builtFor(view, bounds, model::NewOrigin(35, 137, 0)));
}

// A rover whose raw file holds no position and whose solution holds three.
class RoverPlotProject : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "240105/raw");
    std::filesystem::create_directories(dir.path() / "240105/solutions");
    rover = dir.Write("240105/raw/rover.log", "no positions here\n");
    dir.Write("240105/solutions/rov_rover.pos",
              "% rover raw: rover.log\n"
              "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns\n"
              "2024/01/05 10:00:18.000   35.1000000  137.1000000   100.0   1   9\n"
              "2024/01/05 10:00:19.000   35.1000010  137.1000010   100.0   2   9\n"
              "2024/01/05 10:00:20.000   35.1000020  137.1000020   100.0   5   9\n");
    s.plots.points = {model::Point{.T = 1}, model::Point{.T = 2}};  // live data
  }
  // Calls poll on each check so the finished load reaches the window state; the assertion fails if
  // WaitUntil gives up while still loading.
  void load() {
    ASSERT_TRUE(korvex::testing::WaitUntil([&] {
      plot.poll();
      return !plot.loading();
    }));
  }

  TempDir dir;
  std::string rover;
  WindowState s;
  // Built from s, so it must be declared after s, since members are initialized in declaration
  // order.
  RoverPlot plot{s};
};

TEST_F(RoverPlotProject, LoadsBesideTheLivePointsAndOpensThePPKSummaryWithoutRawPositions) {
  plot.select(rover, false, rover);  // the recording in progress is never shown
  EXPECT_FALSE(plot.shown());

  // An empty third argument means no recording in progress, so this time the plot opens.
  plot.select(rover, false, "");
  EXPECT_TRUE(s.roverPlotShown);
  EXPECT_EQ(s.livePoints.size(), 2u);
  load();
  // The three solution rows take the place of the two live points, and each is tagged as the PPK
  // layer.
  ASSERT_EQ(s.plots.points.size(), 3u);
  EXPECT_EQ(s.plots.layers, (std::vector<std::uint8_t>(3, kRoverLayerSolution)));
  EXPECT_TRUE(plot.hasSolution());
  bool logged = false;
  for (const auto& e : s.eventLog.Drain()) {
    logged = logged || e.Message == "Loaded rover.log: NMEA 0 points | PPK 3 points";
  }
  EXPECT_TRUE(logged);

  s.plots.trace = {0, 0, 200, 200};
  plot.hits().reset(s.plots.view, s.plots.trace, s.plots.displayOrigin);
  plot.hits().add(50, 50, kRoverLayerSolution);
  // The pointer is 2 px from the only hit, inside the 7 px radius, so the summary opens.
  plot.showSummaryAt(52, 50);
  const std::string text = plot.summaryText();
  EXPECT_NE(text.find("NMEA: No valid positions\r\n"), std::string::npos) << text;
  // Qualities 1, 2 and 5 count as one FIX, one FLOAT and one other.
  EXPECT_NE(text.find("FIX 1 | FLOAT 1 | Other 1"), std::string::npos) << text;
  // No hit lies near this point, so the summary closes.
  plot.showSummaryAt(150, 150);
  EXPECT_FALSE(plot.summaryShown());

  // Closing restores the two live points and clears the layer tags.
  plot.close();
  EXPECT_FALSE(s.roverPlotShown);
  EXPECT_EQ(s.plots.points.size(), 2u);
  EXPECT_TRUE(s.plots.layers.empty());
}

}  // namespace
}  // namespace korvex::ui
