#include "internal/graphics/canvas.h"
#include "tests/support/temp_dir.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace korvex::graphics {
namespace {

namespace fs = std::filesystem;

constexpr QRgb kBackground = qRgb(245, 246, 248);

class CanvasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Fonts need a GUI application; the offscreen platform needs no display.
    static int argc = 1;
    static char name[] = "korvex_graphics_test";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      static QGuiApplication app(argc, argv);
    }
  }

  static Canvas offscreen(std::uint32_t w, std::uint32_t h, float dpi = 96) {
    auto c = Canvas::NewOffscreen(w, h, dpi);
    EXPECT_TRUE(c) << c.error().Text();
    return std::move(*c);
  }

  // Whether any pixel of the rectangle [x0, x1) x [y0, y1) differs from the background.
  static bool inked(const QImage& img, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (img.pixel(x, y) != kBackground) return true;
      }
    }
    return false;
  }

  korvex::testing::TempDir tmp_;
  fs::path dir_ = tmp_.path();
};

TEST_F(CanvasTest, ShapesLandOnTheirPixelsInThePNG) {
  Canvas c = offscreen(240, 120);
  ASSERT_FALSE(c.Begin());
  c.Fill({10, 10, 30, 30}, RGB(200, 0, 0));
  c.Line(40, 50, 100, 50, 0x000000, 2);
  c.DottedLine(10, 80, 20, 80, 0x0000FF, 2);
  c.Circle(150, 50, 10, 0x00AA00, true);
  c.Circle(200, 50, 10, 0x00AA00, false);
  ASSERT_FALSE(c.End());
  const std::string path = (dir_ / "shapes.png").string();
  ASSERT_FALSE(c.WritePNG(path));

  QImage img(QString::fromStdString(path));
  ASSERT_FALSE(img.isNull());
  EXPECT_FALSE(img.hasAlphaChannel());
  EXPECT_EQ(img.pixel(5, 5), kBackground);
  EXPECT_EQ(img.pixel(20, 20), qRgb(200, 0, 0));
  EXPECT_EQ(img.pixel(70, 49), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(70, 50), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(38, 50), kBackground);   // flat caps end at the end points
  EXPECT_EQ(img.pixel(101, 50), kBackground);
  // Dashes at 0-1, 3-4, 6-7 and 9-10 along the line.
  for (int x : {10, 13, 16, 19}) EXPECT_EQ(img.pixel(x, 80), qRgb(0, 0, 255)) << x;
  for (int x : {11, 12, 14, 15, 17, 18, 20}) EXPECT_EQ(img.pixel(x, 80), kBackground) << x;
  EXPECT_EQ(img.pixel(150, 50), qRgb(0, 170, 0));
  EXPECT_EQ(img.pixel(150, 38), kBackground);
  EXPECT_EQ(img.pixel(200, 50), kBackground);  // an outline leaves the middle empty
  EXPECT_TRUE(inked(img, 189, 45, 192, 55));
}

TEST_F(CanvasTest, SmallDotsMatchThePaintersCirclesAndRespectClips) {
  struct Dot {
    float x, y, r;
    bool filled;
  } dots[] = {{10.3f, 10.6f, 1.5f, true}, {30.0f, 10.0f, 2.8f, false}, {50.8f, 12.2f, 3.5f, true},
              {70.5f, 10.5f, 1.5f, false}};
  for (float dpi : {96.0f, 144.0f}) {
    Canvas c = offscreen(240, 80, dpi);
    QImage want(240, 80, QImage::Format_ARGB32_Premultiplied);
    want.fill(kBackground);
    QPainter p(&want);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(dpi / 96, dpi / 96);
    ASSERT_FALSE(c.Begin());
    for (const Dot& d : dots) {
      c.Circle(d.x, d.y, d.r, 0x2E9E4F, d.filled);
      p.setPen(d.filled ? QPen(Qt::NoPen) : QPen(QColor(0x2E, 0x9E, 0x4F), 1));
      p.setBrush(d.filled ? QBrush(QColor(0x2E, 0x9E, 0x4F)) : QBrush(Qt::NoBrush));
      p.drawEllipse(QPointF(d.x, d.y), d.r, d.r);
    }
    c.Clip({0, 30, 20, 40});
    c.Circle(20, 35, 1.5f, 0xFF0000, true);  // its right half lies outside the clip
    c.Unclip();
    ASSERT_FALSE(c.End());
    p.end();
    const QImage got = c.Image().convertToFormat(QImage::Format_RGB32);
    const QImage ref = want.convertToFormat(QImage::Format_RGB32);
    const double s = dpi / 96;
    int worst = 0;
    for (int y = 0; y < static_cast<int>(25 * s); ++y) {
      for (int x = 0; x < 240; ++x) {
        const QRgb a = got.pixel(x, y), b = ref.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        worst = std::max(worst, d);
      }
    }
    ASSERT_TRUE(inked(ref, 0, 0, 240, static_cast<int>(25 * s)));
    EXPECT_LE(worst, 80) << dpi;  // positions differ by at most a quarter pixel
    EXPECT_EQ(got.pixel(static_cast<int>(10.3 * s), static_cast<int>(10.6 * s)),
              qRgb(0x2E, 0x9E, 0x4F));
    EXPECT_TRUE(inked(got, static_cast<int>(18 * s), static_cast<int>(33 * s),
                      static_cast<int>(20 * s), static_cast<int>(37 * s)));
    EXPECT_FALSE(inked(got, static_cast<int>(20 * s), static_cast<int>(30 * s), 240, 80));
  }
}

TEST_F(CanvasTest, DegenerateDashesDrawNothing) {
  Canvas c = offscreen(50, 50);
  ASSERT_FALSE(c.Begin());
  c.DottedLine(20, 20, 20, 20, 0, 3);
  c.DottedCircle(25, 25, 0, 0);
  c.DottedCircle(25, 25, -4, 0);
  ASSERT_FALSE(c.End());
  EXPECT_FALSE(inked(c.Image().convertToFormat(QImage::Format_RGB32), 0, 0, 50, 50));

  ASSERT_FALSE(c.Begin());
  c.DottedCircle(25, 25, 15, 0);
  ASSERT_FALSE(c.End());
  const QImage img = c.Image().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(inked(img, 39, 24, 41, 27));  // the first dash starts at angle 0
  EXPECT_FALSE(inked(img, 15, 15, 35, 35));
}

TEST_F(CanvasTest, ClipsNestAndUnclipRestoresTheOuterOne) {
  Canvas c = offscreen(100, 100);
  ASSERT_FALSE(c.Begin());
  c.Clip({10, 10, 60, 60});
  c.Clip({40, 40, 90, 90});
  c.Fill({0, 0, 100, 100}, 0xFF0000);
  c.Unclip();
  c.Fill({0, 0, 30, 30}, 0x0000FF);
  c.Unclip();
  c.Unclip();  // one too many is ignored
  c.Fill({95, 0, 100, 5}, 0x00FF00);
  ASSERT_FALSE(c.End());
  const QImage img = c.Image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(img.pixel(50, 50), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(70, 70), kBackground);  // outside the outer clip
  EXPECT_EQ(img.pixel(35, 35), kBackground);  // outside the inner clip
  EXPECT_EQ(img.pixel(20, 20), qRgb(0, 0, 255));
  EXPECT_EQ(img.pixel(5, 5), kBackground);
  EXPECT_EQ(img.pixel(97, 2), qRgb(0, 255, 0));
}

TEST_F(CanvasTest, TextAlignsInItsRectangleAndStaysInside) {
  Canvas c = offscreen(400, 200);
  ASSERT_FALSE(c.Begin());
  c.Text("WWW", {0, 0, 300, 30}, 24, 0);
  c.RightText("WWW", {0, 40, 300, 70}, 24, 0);
  c.CenterText("WWW", {0, 80, 300, 120}, 24, 0);
  c.Text("WWW", {0, 130, 300, 160}, 24, 0);  // left again after the centred text
  c.Text("a long label that does not fit", {320, 170, 360, 190}, 12, 0);
  c.Text("", {0, 0, 400, 200}, 12, 0xFF0000);
  ASSERT_FALSE(c.End());
  const QImage img = c.Image().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(inked(img, 0, 0, 60, 30));
  EXPECT_FALSE(inked(img, 150, 0, 300, 30));
  EXPECT_FALSE(inked(img, 0, 40, 150, 70));
  EXPECT_TRUE(inked(img, 240, 40, 300, 70));
  EXPECT_FALSE(inked(img, 0, 80, 90, 120));
  EXPECT_TRUE(inked(img, 120, 85, 180, 115));
  EXPECT_TRUE(inked(img, 0, 130, 60, 160));
  EXPECT_FALSE(inked(img, 150, 130, 300, 160));
  EXPECT_TRUE(inked(img, 320, 170, 360, 190));
  EXPECT_FALSE(inked(img, 361, 165, 400, 200));
}

TEST_F(CanvasTest, TextWidthBySizeKeyWithFallback) {
  Canvas c = offscreen(10, 10);
  const float w12 = c.TextWidth("Hello, world", 12);
  EXPECT_GT(w12, 40);
  EXPECT_EQ(w12, std::ceil(w12));
  EXPECT_EQ(c.TextWidth("Hello, world", 13), w12);  // unknown keys draw at 12
  EXPECT_LT(c.TextWidth("Hello, world", -8), w12);  // 8-point tick font
  EXPECT_GT(c.TextWidth("Hello, world", 24), w12);
  EXPECT_EQ(c.TextWidth("", 12), 0);
  // The layout scale does not change widths in layout units.
  Canvas big = offscreen(10, 10, 192);
  EXPECT_EQ(big.TextWidth("Hello, world", 12), w12);
  c.Close();
  EXPECT_EQ(c.TextWidth("h\xC3\xA9llo", 12), 42);  // 7 per UTF-8 byte
}

TEST_F(CanvasTest, LayoutScaleMapsUnitsToPixels) {
  Canvas c = offscreen(40, 40, 192);
  ASSERT_FALSE(c.Begin());
  c.Fill({0, 0, 10, 10}, 0x123456);
  ASSERT_FALSE(c.End());
  const QImage img = c.Image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(img.pixel(19, 19), qRgb(0x12, 0x34, 0x56));
  EXPECT_EQ(img.pixel(21, 21), kBackground);
}

TEST_F(CanvasTest, PNGKeepsAlphaOnlyWhenNeeded) {
  // Before its first frame the image is transparent.
  Canvas c = offscreen(8, 8);
  const std::string path = (dir_ / "alpha.png").string();
  ASSERT_FALSE(c.WritePNG(path));
  QImage img(QString::fromStdString(path));
  EXPECT_TRUE(img.hasAlphaChannel());
  EXPECT_EQ(qAlpha(img.pixel(3, 3)), 0);

  // A finished frame is opaque and replaces the file whole.
  ASSERT_FALSE(c.Begin());
  ASSERT_FALSE(c.End());
  ASSERT_FALSE(c.WritePNG(path));
  img = QImage(QString::fromStdString(path));
  EXPECT_FALSE(img.hasAlphaChannel());
  EXPECT_EQ(img.pixel(3, 3), kBackground);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);

  EXPECT_TRUE(c.WritePNG((dir_ / "missing" / "x.png").string()));
}

TEST_F(CanvasTest, FailuresAreCleanAndCleanupIsRepeatable) {
  for (auto [w, h] : {std::pair{0u, 10u}, {10u, 0u}, {0u, 0u}, {100000u, 100000u}}) {
    auto c = Canvas::NewOffscreen(w, h, 96);
    ASSERT_FALSE(c) << w << "x" << h;
    EXPECT_NE(c.error().Text().find("graphics: "), std::string::npos);
  }
  Canvas c = offscreen(20, 20);
  EXPECT_TRUE(c.Resize(0, 20, 96));
  EXPECT_FALSE(c.Resize(30, 10, 96));
  EXPECT_EQ(c.Image().width(), 30);

  // A frame discarded halfway ends quietly; drawing after it does nothing.
  ASSERT_FALSE(c.Begin());
  c.Discard();
  c.Fill({0, 0, 30, 10}, 0);
  EXPECT_FALSE(c.End());
  c.Discard();
  ASSERT_FALSE(c.Begin());
  EXPECT_FALSE(c.End());
  c.Close();
  c.Close();
  EXPECT_EQ(c.Begin().Text(), "graphics: canvas closed");
  EXPECT_TRUE(c.WritePNG((dir_ / "closed.png").string()));

  QImage widget(16, 16, QImage::Format_RGB32);
  auto window = Canvas::NewWindow(&widget, 16, 16, 96);
  ASSERT_TRUE(window);
  ASSERT_FALSE(window->Begin());
  window->Fill({0, 0, 4, 4}, 0xFF0000);
  ASSERT_FALSE(window->End());
  EXPECT_EQ(widget.pixel(2, 2), qRgb(255, 0, 0));
  const std::string path = (dir_ / "window.png").string();
  EXPECT_EQ(window->WritePNG(path).Text(), "PNG export requires offscreen canvas");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(Canvas::NewWindow(nullptr, 1, 1, 96));
}

}  // namespace
}  // namespace korvex::graphics
