#include "internal/ui/plots/plot_painter.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace korvex::ui {
namespace {

class PlotPainterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Fonts need a GUI application; the offscreen platform needs no display.
    static int argc = 1;
    static char name[] = "plot_painter_test";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      static QGuiApplication app(argc, argv);
    }
  }

  // Draws one frame of `m` in a 1180 x 771 client area and returns the picture.
  QImage draw(PlotModel& m) {
    auto canvas = graphics::Canvas::NewOffscreen(1180, 771, 96);
    EXPECT_TRUE(canvas);
    EXPECT_FALSE(canvas->Begin());
    paintPlots(*canvas, m, frame);
    EXPECT_FALSE(canvas->End());
    return canvas->Image().copy();
  }

  // Pixels around the horizontal line y between x0 and x1 (layout units) of colour `c`.
  static int count(const QImage& img, double x0, double x1, double y, QRgb c) {
    return countIf(img, x0, x1, y, [c](QRgb p) { return p == c; });
  }
  // Columns between x0 and x1 with a grey pixel near y (an antialiased grey line).
  static int greyColumns(const QImage& img, double x0, double x1, double y) {
    int n = 0;
    for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
      n += countIf(img, x, x + 1, y, [](QRgb p) {
        return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) < 0xF0;
      }) > 0;
    }
    return n;
  }
  template <typename Match>
  static int countIf(const QImage& img, double x0, double x1, double y, Match match) {
    int n = 0;
    for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
      for (int dy = -1; dy <= 1; ++dy) n += match(img.pixel(x, static_cast<int>(y) + dy) & 0xFFFFFF);
    }
    return n;
  }

  FrameLayout frame{1180, 771, mainPanes(1180, 771, false), "Live Position"};
};

TEST_F(PlotPainterTest, APanelLineBreaksAtLongGapsOutsideDemoMode) {
  // Two points at the same value (off the grid lines) 301 s apart, nothing between them.
  PlotModel m;
  m.points = {{.T = 1000, .E = 0.55, .Quality = 1}, {.T = 1301, .E = 0.55, .Quality = 1}};
  m.axes = {true, false, false};
  m.t0 = 990;
  m.t1 = 1311;
  m.yrange[0] = {-1, 1};
  QImage live = draw(m);
  const graphics::Rect p = m.panels[0];
  const double y = p.B - (0.55 + 1) / 2 * p.H();
  const double x0 = p.L + p.W() * 0.3, x1 = p.L + p.W() * 0.7;  // between the two dots
  // Only the dotted vertical grid lines cross there.
  EXPECT_LT(greyColumns(live, x0, x1, y), (x1 - x0) / 4);

  m.demo = true;
  QImage demo = draw(m);
  EXPECT_GT(greyColumns(demo, x0, x1, y), (x1 - x0) * 0.9);
}

TEST_F(PlotPainterTest, PlanViewDrawsOnePointPerCellAndQuality) {
  PlotModel m;
  m.view = {0, 0, 100};
  m.t0 = 0;
  m.t1 = 10;
  // Far from the centre so the origin cross and the latest-point marker stay clear of them.
  m.points = {{.T = 0, .E = 20, .N = 20, .Quality = 1},
              {.T = 1, .E = 20.01, .N = 20, .Quality = 1},  // same cell, same quality: skipped
              {.T = 2, .E = 20.01, .N = 20, .Quality = 2},  // same cell, other quality: drawn
              {.T = 3, .E = -30, .N = -30, .Quality = 4}};
  QImage img = draw(m);
  const graphics::Rect& r = m.trace;
  const double sx = m.view.SpanX(r.W(), r.H()), sy = m.view.SpanY(r.W(), r.H());
  const double x = (20 / sx + 0.5) * r.W() + r.L, y = (0.5 - 20 / sy) * r.H() + r.T;
  // The DGPS dot was drawn over the single-point dot at nearly the same place.
  EXPECT_GT(count(img, x - 2, x + 2, y, 0x0000FF), 0);

  m.points.erase(m.points.begin() + 2);
  img = draw(m);
  EXPECT_GT(count(img, x - 2, x + 2, y, 0xFF0000), 0);
  EXPECT_EQ(count(img, x - 2, x + 2, y, 0x0000FF), 0);
}

}  // namespace
}  // namespace korvex::ui
