// The one drawing surface of the program, over QPainter: a window canvas that paints into a
// widget during its paint event, and an offscreen canvas on an image that can be saved as PNG.
// Both draw into an image with the same code, so the window shows exactly the picture an export
// of the same calls holds; the window canvas presents its image at End.
//
// Coordinates are layout units: the canvas is made with a DPI of 96 x the layout scale and scales
// every drawing call by DPI / 96. Colours are 0xRRGGBB and always opaque. Text uses a small set of
// size keys (see Text). A frame is Begin, drawing calls, End, all on the thread that made the
// canvas (the window thread); drawing calls outside a frame do nothing.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/graphics/geometry.h"
#include "tervik/base/error.h"

class QPaintDevice;
class QPainter;

namespace korvex::graphics {

class Canvas {
 public:
  // A canvas painting into `window` (a widget), `width` x `height` pixels; End presents the
  // frame, so it must run inside the widget's paint event. A window of zero size draws nothing
  // and fails nothing. Fails when `window` is null.
  static tervik::Result<Canvas> NewWindow(QPaintDevice* window, std::uint32_t width,
                                          std::uint32_t height, float dpi);

  // A canvas drawing into its own `width` x `height` image, fully transparent until the first
  // frame. Fails cleanly for an empty size or an image too large to allocate.
  static tervik::Result<Canvas> NewOffscreen(std::uint32_t width, std::uint32_t height, float dpi);

  // Movable between frames (not during one).
  Canvas(Canvas&&) noexcept;
  Canvas& operator=(Canvas&&) noexcept;
  ~Canvas();

  // Starts a frame and clears the whole surface to RGB(245, 246, 248).
  tervik::Error Begin();

  // Ends the frame (removing clips left open). A frame lost to Discard ends without error.
  tervik::Error End();

  // Records the new pixel size and DPI; an offscreen canvas gets a new, transparent image.
  tervik::Error Resize(std::uint32_t width, std::uint32_t height, float dpi);

  void Fill(const Rect& rect, Color color);

  // A solid line of stroke `width` with flat caps.
  void Line(float x1, float y1, float x2, float y2, Color color, float width);

  // A disc, or a circle outline of stroke width 1.
  void Circle(float x, float y, float r, Color color, bool filled);

  // 1-unit dashes every 3 units from (x1, y1); nothing for a zero-length line.
  void DottedLine(float x1, float y1, float x2, float y2, Color color, float width);

  // 1-unit dashes every 3 units of circumference from angle 0, stroke width 1; nothing for r <= 0.
  void DottedCircle(float x, float y, float r, Color color);

  // UTF-8 text on one line, clipped to `rect`: left and top aligned (Text), centred both ways
  // (CenterText) or right and top aligned (RightText). Size keys 11, 12, 14, 18 and 24 are
  // "Segoe UI" at that many units, -8 is 8-point "Tahoma" (tick labels); any other key draws at
  // 12. Empty text draws nothing.
  void Text(std::string_view text, const Rect& rect, int size, Color color);
  void CenterText(std::string_view text, const Rect& rect, int size, Color color);
  void RightText(std::string_view text, const Rect& rect, int size, Color color);

  // Restricts the following drawing to `rect` within the current clip; Unclip removes the
  // innermost one.
  void Clip(const Rect& rect);
  void Unclip();

  // The width of `text` on one line with size key `size`, rounded up to whole units. Never fails:
  // without fonts (a closed canvas) it estimates 7 units per UTF-8 byte.
  float TextWidth(std::string_view text, int size) const;

  // Writes the image to `path` as an 8-bit PNG, with an alpha channel only when some pixel is not
  // opaque. The file appears complete or not at all: a failure leaves an existing file as it
  // was. A window canvas fails with "PNG export requires offscreen canvas".
  tervik::Error WritePNG(const std::string& path) const;

  // Ends any frame in progress; the next Begin starts afresh. Harmless when repeated.
  void Discard();

  // Discard, then release fonts and image; nothing may be drawn afterwards. Harmless when repeated.
  void Close();

  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  float DPI() const { return dpi_; }

  // The image the last frame drew (a window canvas's back buffer; null after Close).
  const QImage& Image() const { return image_; }

 private:
  Canvas() = default;
  static tervik::Result<QImage> newImage(std::uint32_t width, std::uint32_t height);
  void warmUp();
  void makeFonts();
  int fontIndex(int size) const;
  void drawText(std::string_view text, const Rect& rect, int size, Color color, int flags);
  void stroke(Color color, float width);
  void fillWith(Color color);
  bool stampCircle(float x, float y, float r, Color color, bool filled);
  void updateDeviceClip();

  // A small circle as it looks in pixels, rendered once per quarter-pixel position.
  struct StampStyle {
    Color color = 0;
    int radius16 = 0;  // radius in 1/16 pixel
    int stroke16 = 0;  // outline width in 1/16 pixel
    int half = 0;      // the stamp is 2 * half pixels square, the circle near its middle
    bool filled = false;
    friend bool operator==(const StampStyle&, const StampStyle&) = default;
  };
  struct Stamp {
    bool rendered = false;
    QRect area;                 // covered pixels relative to the circle's pixel
    std::vector<QRgb> pixels;   // premultiplied, row by row over `area`
  };
  struct StampSet {
    StampStyle style;
    std::array<Stamp, 16> phases;
  };
  const Stamp& stamp(const StampStyle& style, int phaseX, int phaseY);

  QPaintDevice* window_ = nullptr;  // null for an offscreen canvas
  QImage image_;                    // what the frames draw into (a window's back buffer)
  std::unique_ptr<QPainter> painter_;  // present during a frame
  std::vector<QFont> fonts_;           // one per size key, empty once closed
  std::vector<QFontMetricsF> metrics_;
  std::vector<QRectF> clips_;  // effective clip of each nesting level
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  float dpi_ = 96;
  // The painter's current pen and brush, so runs of same-coloured calls do not rebuild them.
  bool penSet_ = false, brushSet_ = false, noPen_ = false;
  Color penColor_ = 0, brushColor_ = 0;
  float penWidth_ = 0;
  // Small circles pre-rendered per colour, size and quarter-pixel position and blended straight
  // into the image: the plots draw hundreds of thousands of dots, and a few pixel blends cost
  // far less than filling a curve.
  std::vector<StampSet> stamps_;
  std::size_t lastStamp_ = 0;
  QRect deviceClip_;  // the innermost clip in pixels, within the image
  uchar* bits_ = nullptr;  // the image's pixels during a frame
  qsizetype stride_ = 0;
};

}  // namespace korvex::graphics
