/*
 * Paints the analysis surface offscreen at scale 1 and checks it by counting pixels of exact
 * colours. A window below the minimum width paints nothing. Compare mode on one loaded file draws
 * its series only in the first palette colour, inside the chart rectangle the painter recorded in
 * the model.
 */
#include "internal/ui/analysis/chart_painter.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "tests/support/test_data.h"

namespace korvex::ui {
namespace {

class ChartPainterTest : public ::testing::Test {
 protected:
  // Creates one offscreen QGuiApplication for the whole suite, and only if none exists yet. The
  // static keeps it alive for the rest of the process, and the platform variable has to be set
  // before it is built.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "chart_painter_test";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      static QGuiApplication app(argc, argv);
    }
  }

  // A canvas whose pixels equal layout units (96 dpi). copy() gives the returned image its own
  // pixels, apart from the canvas, which ends with this function.
  static QImage draw(AnalysisModel& m, int width, int height) {
    auto canvas = graphics::Canvas::NewOffscreen(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 96);
    EXPECT_TRUE(canvas);
    EXPECT_FALSE(canvas->Begin());
    paintAnalysis(*canvas, m, width, height);
    EXPECT_FALSE(canvas->End());
    return canvas->Image().copy();
  }

  // Counts the pixels in r whose RGB equals colour, ignoring alpha.
  static int pixels(const QImage& img, const graphics::Rect& r, QRgb colour) {
    int n = 0;
    for (int y = static_cast<int>(r.T); y < static_cast<int>(r.B); ++y) {
      for (int x = static_cast<int>(r.L); x < static_cast<int>(r.R); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == colour;
    }
    return n;
  }
};

TEST_F(ChartPainterTest, NarrowWindowPaintsNothing) {
  AnalysisModel m;
  const QImage img = draw(m, 359, 500);
  // 359 is one unit under the minimum width, so not even the 0xF0F0F0 background appears; 360
  // draws it.
  EXPECT_EQ(pixels(img, {0, 0, 359, 500}, 0xF0F0F0), 0);
  EXPECT_GT(pixels(draw(m, 360, 500), {0, 0, 360, 500}, 0xF0F0F0), 0);
}

TEST_F(ChartPainterTest, CompareModeDrawsOneSeriesPerFileInItsColour) {
  source::DatasetOptions options;
  options.POSHeight = "ellipsoidal";
  auto d = source::LoadDataset({}, testing::TestData("pos/matrtklib_kinematic_rover_1Hz_rtk.pos").string(), options);
  ASSERT_TRUE(d);
  AnalysisModel m;
  m.addDataset(std::make_shared<const source::Dataset>(std::move(*d)));
  m.fields.chartMode = 3;
  ASSERT_TRUE(m.update());
  const QImage img = draw(m, 1180, 840);
  const graphics::Rect chart = m.chart();
  // The chart box ends 16 units inside the panel's right edge (1180 − 16) and 46 units above the
  // panel's bottom (840 − 242).
  EXPECT_EQ(chart, (graphics::Rect{396, 94, 1180 - 32, 840 - 242 - 46}));
  EXPECT_GT(pixels(img, chart, 0x276DA8), 200);  // the series and its legend
  // The second palette colour would mark a second series.
  EXPECT_EQ(pixels(img, chart, 0xB65E20), 0);    // no second series
  ASSERT_EQ(m.compareSeries().size(), 1u);
  EXPECT_TRUE(m.compareSeries()[0].name.starts_with("matrtklib_kinematic_rover_1Hz_rtk.pos / RTKLIB LLH / "));
}

}  // namespace
}  // namespace korvex::ui
