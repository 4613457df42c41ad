/*
 * Checks nearestPosition's choice rules, then PlotModel's mouse and fit behaviour on a fixture.
 * The fixture has 101 points one second apart with E rising 0.01 m per second. Its panels are 100
 * units wide at x 200..300, stacked 6 units apart, beside a 100-unit plan view.
 */
#include "internal/ui/plots/plot_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/model/demo.h"

namespace korvex::ui {
namespace {

// A test point at time t with only E set; N and U are zero and quality defaults to 4.
model::Point at(double t, double e = 0, int q = 4) { return {.T = t, .E = e, .N = 0, .U = 0, .Quality = q}; }

TEST(NearestPosition, NearestInTimeEarlierOnTiesSkippingUnusablePoints) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<model::Point> pts{at(0), at(1), at(2, nan), at(3), at(10)};
  struct Case {
    double at, from, to;
    std::optional<double> want;
  };
  const std::vector<Case> cases{
      {0.4, 0, 10, 0},  {0.5, 0, 10, 0},   // tie: the earlier
      {2.1, 0, 10, 3},                     // the nearest has a NaN coordinate
      {2.0, 0, 10, 1},                     // NaN at 2: 1 and 3 tie, the earlier wins
      {-5, 0, 10, 0},   {99, 0, 10, 10},
      {9, 0, 5, 3},                        // outside [from, to] is not eligible
      {1, 5, 4, std::nullopt},             // from > to
      {nan, 0, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    auto p = nearestPosition(pts, c.at, c.from, c.to);
    ASSERT_EQ(p.has_value(), c.want.has_value());
    if (p) {
      EXPECT_EQ(p->T, *c.want);
    }
  }
  EXPECT_FALSE(nearestPosition({}, 1, 0, 2));
}

class PanelModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Point i has T = i and E = i x 0.01.
    for (int i = 0; i <= 100; ++i) m.points.push_back(at(i, i * 0.01));
    m.t0 = 0;
    m.t1 = 100;
    m.trace = {0, 0, 100, 100};
    m.panels = {graphics::Rect{200, 0, 300, 100}, graphics::Rect{200, 106, 300, 206},
                graphics::Rect{200, 212, 300, 312}};
    m.yrange = {{{-1, 1}, {-1, 1}, {-1, 1}}};
  }
  PlotModel m;
};

TEST_F(PanelModel, ClickSelectsDragPansAndAPlanViewClickSelectsNothing) {
  m.centerLatest = true;
  // x 250.2 maps to 50.2 s, so the nearest point is the one at T=50, which is also index 50.
  m.press(250.2, 50);
  EXPECT_TRUE(m.release(250.2, 50));
  ASSERT_TRUE(m.selected);
  EXPECT_EQ(m.selected->T, 50);
  EXPECT_FALSE(m.follow);
  EXPECT_FALSE(m.centerLatest);
  EXPECT_EQ(m.selectedIndex(), 50);

  m.selected.reset();
  m.press(280, 50);
  EXPECT_FALSE(m.move(283, 52));  // under 4 units: still a click
  EXPECT_TRUE(m.move(290, 50));   // 10 units right: pans time back by 10 s
  // A drag that moved does not select.
  EXPECT_FALSE(m.release(290, 50));
  EXPECT_FALSE(m.selected);
  EXPECT_DOUBLE_EQ(m.t0, -10);
  EXPECT_DOUBLE_EQ(m.t1, 90);

  // A click in the plan view leaves the selection unset.
  m.press(50, 50);
  EXPECT_FALSE(m.release(50, 50));
  EXPECT_FALSE(m.selected);
}

TEST_F(PanelModel, WheelZonesOfAPanel) {
  m.autoVertical = true;
  // x 280 lies past the 64-unit value strip (200..264), and y 50 is not in the bottom panel's time
  // strip.
  EXPECT_FALSE(m.wheel(280, 50, 120));  // middle of a panel: nothing
  EXPECT_TRUE(m.wheel(210, 50, 120));   // left 64 units: zoom values around the middle
  EXPECT_FALSE(m.autoVertical);
  EXPECT_LT(m.yrange[0][1] - m.yrange[0][0], 2);
  // The value zoom keeps the range centred, so the bounds still sum to zero.
  EXPECT_NEAR(m.yrange[0][0] + m.yrange[0][1], 0, 1e-12);

  // Bottom 22 units of the bottom panel: zoom time, keeping the time under the pointer.
  const double before = m.t0 + (m.t1 - m.t0) * 0.75;
  // y 305 is in the lowest 22 units of the bottom panel (290..312), and x 275 is 0.75 of the way
  // across it.
  EXPECT_TRUE(m.wheel(275, 305, 120));
  EXPECT_LT(m.t1 - m.t0, 100);
  EXPECT_NEAR(m.t0 + (m.t1 - m.t0) * 0.75, before, 1e-9);
}

TEST_F(PanelModel, SelectedIndexFindsTheSameSampleOnly) {
  m.selected = at(7, 0.07);
  EXPECT_EQ(m.selectedIndex(), 7);
  // Same time but a different E, then the same E with a different quality: neither is the stored
  // sample.
  m.selected = at(7, 0.5);
  EXPECT_EQ(m.selectedIndex(), -1);
  m.selected = at(7, 0.07, 5);
  EXPECT_EQ(m.selectedIndex(), -1);
}

TEST(PlotModel, TheLastShownPanelCannotBeHidden) {
  PlotModel m;
  EXPECT_TRUE(m.toggleAxis(0));
  EXPECT_TRUE(m.toggleAxis(1));
  // Only U is shown at this point, so hiding it is refused and the axes stay unchanged.
  EXPECT_FALSE(m.toggleAxis(2));
  EXPECT_EQ(m.axes, (std::array<bool, 3>{false, false, true}));
  EXPECT_TRUE(m.toggleAxis(0));
  EXPECT_EQ(m.axes, (std::array<bool, 3>{true, false, true}));
}

TEST(PlotModel, FitShowsAllDemoDataAndTheLatestSpanOfLiveData) {
  PlotModel demo;
  demo.demo = true;
  demo.points = model::Demo(1000);
  // rightWidth is set to give the default span, though demo data still shows all its points.
  demo.rightWidth = 300;
  demo.fit(model::DefaultPlotOptions());
  EXPECT_TRUE(demo.follow);
  EXPECT_DOUBLE_EQ(demo.t0, 0);
  EXPECT_DOUBLE_EQ(demo.t1, 99.9);
  for (const auto& r : demo.yrange) EXPECT_LT(r[0], r[1]);

  PlotModel live;
  for (int i = 0; i < 1000; ++i) live.points.push_back(at(1000 + i, 1));
  live.rightWidth = 100;  // default span 0.75 x 100 -> 75 s
  live.fit(model::DefaultPlotOptions());
  EXPECT_DOUBLE_EQ(live.t1 - live.t0, 75);
  // The live window ends at the last point, T=1999.
  EXPECT_DOUBLE_EQ(live.t1, 1999 + 0);
  // A constant coordinate gets at least 0.26 m of room.
  EXPECT_NEAR(live.yrange[0][1] - live.yrange[0][0], 0.26, 1e-12);

  live.centerLatest = true;
  live.fitTime();
  // With centring on, the window's middle is the latest point.
  EXPECT_DOUBLE_EQ((live.t0 + live.t1) / 2, 1999);
}

TEST(PlotModel, VisibleVerticalFitKeepsPanelsWithoutVisiblePoints) {
  PlotModel m;
  m.points = {at(0, 1), at(1, 3), at(50, 100)};
  m.t0 = 0;
  m.t1 = 2;
  m.yrange = {{{-5, 5}, {-5, 5}, {-5, 5}}};
  m.fitVisibleVertical();
  // The visible values of E are 1 and 3; the point at T=50 lies outside [0, 2].
  EXPECT_DOUBLE_EQ(m.yrange[0][0], 0.5);
  EXPECT_DOUBLE_EQ(m.yrange[0][1], 3.5);
  EXPECT_DOUBLE_EQ(m.yrange[1][0], -0.01);  // constant: 0.01 padding

  m.t0 = 10;
  m.t1 = 20;
  // No point lies in [10, 20], so every range keeps its previous value.
  m.fitVisibleVertical();
  EXPECT_DOUBLE_EQ(m.yrange[0][0], 0.5);
}

}  // namespace
}  // namespace korvex::ui
