#include "internal/ui/app/main_layout.h"

#include <gtest/gtest.h>

namespace korvex::ui {
namespace {

void expectRect(const graphics::Rect& r, float l, float t, float rr, float b) {
  EXPECT_FLOAT_EQ(r.L, l);
  EXPECT_FLOAT_EQ(r.T, t);
  EXPECT_FLOAT_EQ(r.R, rr);
  EXPECT_FLOAT_EQ(r.B, b);
}

TEST(MainPanes, DefaultWindowSplitsColumnsAndLogBelowThePlanView) {
  // 1180 x 741: the default window's client area below a menu bar.
  const MainPanes p = mainPanes(1180, 741, false);
  // bottom 716, log height min(180, max(110, 177.84)) = 177.84, upper bottom 512.16.
  // right edge 1170, base min(176, max(132, 114.4)) = 132, avail 1152, split 823.2 + 10.
  expectRect(p.right, 841.2f, 50, 1170, 708);
  expectRect(p.sidebar, 10, 74, 208, 512.16f);
  expectRect(p.trace, 216, 74, 833.2f, 512.16f);
  expectRect(p.log, 10, 538.16f, 833.2f, 708);
}

TEST(MainPanes, RoverPlotTakesTheWholeWidthAndSmallWindowsStayOrdered) {
  const MainPanes rover = mainPanes(1180, 741, true);
  EXPECT_EQ(rover.right.W(), 0);
  EXPECT_FLOAT_EQ(rover.trace.R, 1170);

  const MainPanes tiny = mainPanes(20, 30, false);
  EXPECT_GE(tiny.log.B, 50);
  EXPECT_GE(tiny.sidebar.B, 74);
  EXPECT_LE(tiny.trace.L, tiny.trace.R);
}

TEST(PlaceControl, FollowsTheRightAndBottomEdges) {
  const MainPanes p = mainPanes(1200, 800, false);
  EXPECT_EQ(placeControl(Placed::Record, 1200, 800, p), (ControlRect{1026, 9, 34, 28}));
  EXPECT_EQ(placeControl(Placed::FitVertical, 1200, 800, p), (ControlRect{1156, 51, 28, 24}));
  EXPECT_EQ(placeControl(Placed::Status, 1200, 800, p), (ControlRect{30, 775, 690, 25}));
  EXPECT_EQ(placeControl(Placed::StatusRight, 1200, 800, p), (ControlRect{726, 775, 468, 25}));
  EXPECT_EQ(placeControl(Placed::Status, 40, 800, p).w, 0);
  // Right pane 841.2 .. 1170 x 50 .. 708 at 1180 x 741: whole units under the bars' middle.
  const MainPanes d = mainPanes(1180, 741, false);
  EXPECT_EQ(placeControl(Placed::SignalScrollBar, 1180, 741, d), (ControlRect{877, 360, 284, 14}));
}

}  // namespace
}  // namespace korvex::ui
