#include "internal/ui/plots/signal_painter.h"

#include <QGuiApplication>
#include <QImage>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/ui/plots/signal_rules.h"

namespace korvex::ui {
namespace {

using source::Signal;

class SignalPainterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Fonts need a GUI application; the offscreen platform needs no display.
    static int argc = 1;
    static char name[] = "signal_painter_test";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      static QGuiApplication app(argc, argv);
    }
  }

  // The signal pane `width` x 400 at the origin.
  QImage draw(float width) {
    auto canvas = graphics::Canvas::NewOffscreen(static_cast<std::uint32_t>(width), 400, 96);
    EXPECT_TRUE(canvas);
    EXPECT_FALSE(canvas->Begin());
    paintSignalViews(*canvas, scroll, {rows, inventory, now}, {0, 0, width, 400});
    EXPECT_FALSE(canvas->End());
    return canvas->Image().copy();
  }

  Signal gsv(std::string label, std::string id, double cnr, bool used, int el = 0, int az = 0) {
    return {.Source = "NMEA", .ID = std::move(id), .Label = std::move(label), .CNR = cnr, .Valid = true,
            .Updated = now, .Elevation = el, .Azimuth = az, .SkyValid = el > 0, .Used = used,
            .UsageUpdated = used ? now : tervik::Time{}};
  }

  static QRgb at(const QImage& img, double x, double y) {
    return img.pixel(static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF;
  }

  tervik::Time now = tervik::Time::Now();
  std::vector<Signal> rows;
  tervik::receiver::SatelliteSnapshot inventory;
  SignalScroll scroll;
};

TEST_F(SignalPainterTest, BarsRiseToTheirLevelInTheirColour) {
  Signal unknown = gsv("", "GSV 1", 45, true);
  unknown.System = "XX";
  unknown.Satellite = "";  // labelled "?00": drawn black
  Signal invalid = gsv("R07", "GSV 1", 0, false);
  invalid.Valid = false;
  rows = {gsv("G05", "GSV 1", 60, true), gsv("G07", "GSV 1", 40, false), invalid, unknown};
  const QImage img = draw(400);
  // Chart 0..197: plot from 34 to 157 (123 high, levels 20..50), bars from x = 42, a satellite
  // with one bar 20 wide: G05, G07, R07, ?00.
  const double bottom = 157, height = 123;
  auto top = [&](double cnr) { return bottom - (std::min(55.0, cnr) - 20) / 35 * height; };
  EXPECT_EQ(at(img, 45, top(60) + 2), 0x006600u);  // full height
  EXPECT_EQ(at(img, 65, top(40) + 2), 0xA5C9A5u);  // known unused: faded
  EXPECT_EQ(at(img, 65, top(40) - 16), 0xFFFFFFu);  // nothing above the bar but its value
  EXPECT_EQ(at(img, 85, bottom - 2), 0xFFFFFFu);   // no bar without a valid C/N0
  EXPECT_EQ(at(img, 105, bottom - 2), 0x000000u);
}

TEST_F(SignalPainterTest, ScrollingKeepsItsClampWhileThePaneNarrowsAndWidens) {
  for (int i = 1; i <= 40; ++i) rows.push_back(gsv(fmt::format("G{:02d}", i), "GSV 1", 30 + i / 2.0, true));
  draw(400);  // 800 units of satellites in a 350 viewport
  EXPECT_EQ(scroll.maxOffset(), 450);
  scroll.scrollTo(scroll.maxOffset());
  draw(300);
  EXPECT_EQ(scroll.maxOffset(), 550);
  EXPECT_EQ(scroll.offset(), 450);
  const QImage wide = draw(600);
  EXPECT_EQ(scroll.maxOffset(), 250);
  EXPECT_EQ(scroll.offset(), 250);
  // The last satellite (C/N0 50) ends the content at the right: its bar at 42 + 780 - 250.
  EXPECT_EQ(at(wide, 575, 157 - 2), 0x006600u);
  EXPECT_EQ(scroll.bar(), (ScrollBarState{799, 550, 250, true}));
}

TEST_F(SignalPainterTest, SkyDotsSitAtTheirPositionUsedOnTop) {
  rows = {gsv("G05", "GSV 1", 45, true, 45, 90), gsv("E11", "GSV 1", 40, false, 30, 200),
          gsv("G05", "GSV 8", 41, true, 45, 90)};
  const QImage img = draw(400);
  // Sky plot area 8..192 x 227..396: radius (169 - 44) / 2, centre (100, 311.5).
  const double rho = 62.5, cx = 100, cy = 311.5;
  const SkyPoint g = skyPosition(90, 45), e = skyPosition(200, 30);
  EXPECT_EQ(at(img, cx + g.x * rho, cy + g.y * rho - 8.5), 0x006600u);
  EXPECT_EQ(at(img, cx + e.x * rho, cy + e.y * rho - 8.5), usageColor(0xCC00CC, rows[1], now));
}

TEST_F(SignalPainterTest, RtcmOnlyInventoryDrawsNoSkySymbols) {
  Signal msm{.Source = "RTCM · station 3", .ID = "MSM 1077", .Label = "G05", .Code = "1C", .CNR = 44,
             .Valid = true, .Updated = now};
  rows = {msm};
  inventory.Source = tervik::receiver::Protocol::RTCM;
  const QImage img = draw(400);
  EXPECT_EQ(at(img, 45, 157 - 2), 0x006600u);  // the RTCM bar is there
  int green = 0;
  for (int y = 227; y < 396; ++y) {
    for (int x = 8; x < 192; ++x) green += at(img, x, y) == 0x006600u;
  }
  EXPECT_EQ(green, 0);
}

}  // namespace
}  // namespace korvex::ui
