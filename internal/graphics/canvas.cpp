#include "internal/graphics/canvas.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImageWriter>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/graphics/fonts.h"
#include "tervik/base/file.h"

namespace korvex::graphics {
namespace {

// Text size keys in the order of the fonts made for them; key 12 is the fallback.
constexpr std::array<int, 6> kSizeKeys{11, 12, 14, 18, 24, -8};
constexpr int kDefaultFont = 1;

QColor qcolor(Color v) { return QColor((v >> 16) & 255, (v >> 8) & 255, v & 255); }

QRectF qrect(const Rect& r) { return QRectF(QPointF(r.L, r.T), QPointF(r.R, r.B)); }

// Frames are drawn at 96 DPI (layout scale 1) before the canvas's own scaling.
constexpr int kDotsPerMeter96 = 3780;

// A device at the frames' 96 DPI for making fonts and measuring text, whatever the screen's DPI.
const QImage& referenceDevice() {
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMeter96);
    image.setDotsPerMeterY(kDotsPerMeter96);
    return image;
  }();
  return device;
}

}  // namespace

Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

Canvas::~Canvas() { Close(); }

tervik::Result<Canvas> Canvas::NewWindow(QPaintDevice* window, std::uint32_t width,
                                         std::uint32_t height, float dpi) {
  if (window == nullptr) return tervik::Fail(tervik::Error::New("graphics: no window to paint"));
  Canvas c;
  c.window_ = window;
  c.width_ = width;
  c.height_ = height;
  c.dpi_ = dpi;
  c.makeFonts();
  if (width > 0 && height > 0) {
    auto image = newImage(width, height);
    if (!image) return tervik::Fail(image.error());
    c.image_ = std::move(*image);
    c.warmUp();
  }
  return c;
}

tervik::Result<Canvas> Canvas::NewOffscreen(std::uint32_t width, std::uint32_t height,
                                            float dpi) {
  auto image = newImage(width, height);
  if (!image) return tervik::Fail(image.error());
  Canvas c;
  c.image_ = std::move(*image);
  c.width_ = width;
  c.height_ = height;
  c.dpi_ = dpi;
  c.makeFonts();
  c.warmUp();
  return c;
}

void Canvas::warmUp() {
  // The raster engine and the glyph caches are set up by their first use; doing that here keeps
  // the one-time cost out of the first frame.
  QImage scratch = image_.copy(0, 0, 1, 1);
  QPainter painter(&scratch);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const QFont& f : fonts_) {
    painter.setFont(f);
    painter.drawText(QPointF(0, 0), QStringLiteral("0123456789.-:ENU"));
  }
}

tervik::Result<QImage> Canvas::newImage(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) {
    return tervik::Fail(tervik::Errorf("graphics: empty {}x{} canvas", width, height));
  }
  QImage image;
  if (width <= 32767 && height <= 32767) {
    image = QImage(static_cast<int>(width), static_cast<int>(height),
                   QImage::Format_ARGB32_Premultiplied);
  }
  if (image.isNull()) {
    return tervik::Fail(tervik::Errorf("graphics: cannot allocate a {}x{} bitmap", width, height));
  }
  image.fill(Qt::transparent);
  image.setDotsPerMeterX(kDotsPerMeter96);
  image.setDotsPerMeterY(kDotsPerMeter96);
  return image;
}

void Canvas::makeFonts() {
  // Every frame is drawn into an image at 96 DPI (a window canvas presents its image at End).
  const QPaintDevice* device = &referenceDevice();
  fonts_.clear();
  metrics_.clear();
  for (int key : kSizeKeys) {
    QFont f = key < 0 ? TickFont(8.0 * 96 / 72, device) : UIFont(key, device);
    metrics_.emplace_back(f, device);
    fonts_.push_back(std::move(f));
  }
}

int Canvas::fontIndex(int size) const {
  const auto it = std::ranges::find(kSizeKeys, size);
  return it == kSizeKeys.end() ? kDefaultFont : static_cast<int>(it - kSizeKeys.begin());
}

tervik::Error Canvas::Begin() {
  if (fonts_.empty()) return tervik::Error::New("graphics: canvas closed");
  if (painter_) Discard();
  if (window_ != nullptr) {
    // A window canvas draws into its own back buffer, so the window shows exactly what an
    // offscreen export of the same calls holds. A window without area has nothing to show.
    if (width_ == 0 || height_ == 0) return {};
    if (image_.width() != static_cast<int>(width_) || image_.height() != static_cast<int>(height_)) {
      auto image = newImage(width_, height_);
      if (!image) return image.error();
      image_ = std::move(*image);
    }
  }
  // Small circles are blended straight into the pixels (see stampCircle); taking the pointer
  // before the painter starts keeps the image from detaching under it.
  bits_ = image_.bits();
  stride_ = image_.bytesPerLine();
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&image_)) return tervik::Error::New("graphics: cannot paint on the target");
  painter->fillRect(QRect(0, 0, image_.width(), image_.height()), QColor(245, 246, 248));
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  painter->scale(dpi_ / 96.0, dpi_ / 96.0);
  painter_ = std::move(painter);
  penSet_ = brushSet_ = noPen_ = false;
  clips_.clear();
  deviceClip_ = image_.rect();
  return {};
}

tervik::Error Canvas::End() {
  if (!painter_) return {};
  clips_.clear();
  const bool ok = painter_->end();
  painter_.reset();
  if (!ok) return tervik::Error::New("graphics: painting failed");
  if (window_ != nullptr) {
    QPainter screen;
    if (!screen.begin(window_)) return tervik::Error::New("graphics: cannot paint on the window");
    // The buffer holds device pixels; on a high-DPI screen they cover fewer logical units.
    const qreal ratio = window_->devicePixelRatioF();
    screen.drawImage(QRectF(0, 0, image_.width() / ratio, image_.height() / ratio), image_,
                     QRectF(image_.rect()));
    screen.end();
  }
  return {};
}

tervik::Error Canvas::Resize(std::uint32_t width, std::uint32_t height, float dpi) {
  if (window_ == nullptr && !fonts_.empty() && (width != width_ || height != height_)) {
    Discard();
    auto image = newImage(width, height);
    if (!image) return image.error();
    image_ = std::move(*image);
  }
  width_ = width;
  height_ = height;
  dpi_ = dpi;
  return {};
}

void Canvas::stroke(Color color, float width) {
  if (penSet_ && !noPen_ && penColor_ == color && penWidth_ == width) return;
  painter_->setPen(QPen(QBrush(qcolor(color)), width, Qt::SolidLine, Qt::FlatCap));
  penSet_ = true, noPen_ = false, penColor_ = color, penWidth_ = width;
}

void Canvas::fillWith(Color color) {
  if (!noPen_) painter_->setPen(Qt::NoPen), noPen_ = true, penSet_ = true;
  if (brushSet_ && brushColor_ == color) return;
  painter_->setBrush(qcolor(color));
  brushSet_ = true, brushColor_ = color;
}

void Canvas::Fill(const Rect& rect, Color color) {
  if (painter_) painter_->fillRect(qrect(rect), qcolor(color));
}

void Canvas::Line(float x1, float y1, float x2, float y2, Color color, float width) {
  if (!painter_) return;
  stroke(color, width);
  painter_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

const Canvas::Stamp& Canvas::stamp(const StampStyle& style, int phaseX, int phaseY) {
  std::size_t set = lastStamp_;
  if (set >= stamps_.size() || !(stamps_[set].style == style)) {
    const auto it = std::ranges::find(stamps_, style, &StampSet::style);
    if (it == stamps_.end()) {
      if (stamps_.size() >= 64) stamps_.clear();
      stamps_.push_back(StampSet{style, {}});
      set = stamps_.size() - 1;
    } else {
      set = static_cast<std::size_t>(it - stamps_.begin());
    }
    lastStamp_ = set;
  }
  Stamp& stamp = stamps_[set].phases[static_cast<std::size_t>(phaseY * 4 + phaseX)];
  if (stamp.rendered) return stamp;
  const double radius = style.radius16 / 16.0, width = style.stroke16 / 16.0;
  const int half = style.half;
  QImage image(2 * half, 2 * half, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (style.filled) {
      p.setPen(Qt::NoPen);
      p.setBrush(qcolor(style.color));
    } else {
      p.setPen(QPen(QBrush(qcolor(style.color)), width, Qt::SolidLine, Qt::FlatCap));
      p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(QPointF(half + phaseX / 4.0, half + phaseY / 4.0), radius, radius);
  }
  // Keep only the rows and columns the circle touches.
  QRect used;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(row[x]) != 0) used |= QRect(x, y, 1, 1);
    }
  }
  stamp.rendered = true;
  stamp.area = used.translated(-half, -half);
  for (int y = used.top(); y <= used.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    stamp.pixels.insert(stamp.pixels.end(), row + used.left(), row + used.right() + 1);
  }
  return stamp;
}

namespace {

// Qt's own multiply of a premultiplied pixel by a/255, so blends match the painter's.
inline QRgb byteMul(QRgb x, unsigned a) {
  unsigned t = (x & 0xff00ff) * a;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
  x &= 0xff00ff00;
  return x | t;
}

}  // namespace

bool Canvas::stampCircle(float x, float y, float r, Color color, bool filled) {
  const double scale = dpi_ / 96.0;
  const double dr = r * scale;
  const double dx = x * scale, dy = y * scale;
  if (!(dr > 0) || dr > 8 || !(std::fabs(dx) < 1e6) || !(std::fabs(dy) < 1e6)) return false;
  const double ix = std::floor(dx), iy = std::floor(dy);
  const auto phaseX = static_cast<int>((dx - ix) * 4), phaseY = static_cast<int>((dy - iy) * 4);
  const StampStyle style{color, static_cast<int>(dr * 16 + 0.5),
                         static_cast<int>(scale * 16 + 0.5),
                         static_cast<int>(std::ceil(dr + scale)) + 1, filled};
  const Stamp& src = stamp(style, phaseX, phaseY);
  if (src.pixels.empty()) return true;
  // Source-over blend of the premultiplied stamp, inside the current clip.
  const QRect placed = src.area.translated(static_cast<int>(ix), static_cast<int>(iy));
  const QRect area = placed.intersected(deviceClip_);
  const int srcStride = placed.width();
  for (int row = area.top(); row <= area.bottom(); ++row) {
    auto* dst = reinterpret_cast<QRgb*>(bits_ + static_cast<std::ptrdiff_t>(row) * stride_) +
                area.left();
    const QRgb* s = src.pixels.data() + (row - placed.top()) * srcStride + (area.left() - placed.left());
    for (int n = area.width(); n > 0; --n, ++dst, ++s) {
      const QRgb p = *s;
      const unsigned a = qAlpha(p);
      if (a == 255) {
        *dst = p;
      } else if (a != 0) {
        *dst = p + byteMul(*dst, 255 - a);
      }
    }
  }
  return true;
}

void Canvas::Circle(float x, float y, float r, Color color, bool filled) {
  if (!painter_ || stampCircle(x, y, r, color, filled)) return;
  if (filled) {
    fillWith(color);
  } else {
    stroke(color, 1);
    if (brushSet_ || painter_->brush().style() != Qt::NoBrush) {
      painter_->setBrush(Qt::NoBrush);
      brushSet_ = false;
    }
  }
  painter_->drawEllipse(QPointF(x, y), r, r);
}

void Canvas::DottedLine(float x1, float y1, float x2, float y2, Color color, float width) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double length = std::hypot(dx, dy);
  if (!painter_ || length == 0 || !std::isfinite(length)) return;
  const double ux = dx / length, uy = dy / length;
  for (double s = 0; s < length; s += 3) {
    const double e = std::min(s + 1, length);
    Line(static_cast<float>(x1 + ux * s), static_cast<float>(y1 + uy * s),
         static_cast<float>(x1 + ux * e), static_cast<float>(y1 + uy * e), color, width);
  }
}

void Canvas::DottedCircle(float x, float y, float r, Color color) {
  if (!painter_ || !(r > 0) || !std::isfinite(r)) return;
  constexpr double full = 2 * std::numbers::pi;
  const auto at = [&](double a) {
    return QPointF(x + r * std::cos(a), y + r * std::sin(a));
  };
  stroke(color, 1);
  for (double a = 0; a < full; a += 3 / r) {
    painter_->drawLine(at(a), at(std::min(a + 1 / r, full)));
  }
}

void Canvas::drawText(std::string_view text, const Rect& rect, int size, Color color,
                      int flags) {
  if (!painter_ || text.empty()) return;
  painter_->setFont(fonts_[static_cast<std::size_t>(fontIndex(size))]);
  stroke(color, 1);
  // Without Qt::TextDontClip the painter clips the text to its rectangle.
  painter_->drawText(qrect(rect), flags | Qt::TextSingleLine,
                     QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void Canvas::Text(std::string_view text, const Rect& rect, int size, Color color) {
  drawText(text, rect, size, color, Qt::AlignLeft | Qt::AlignTop);
}

void Canvas::CenterText(std::string_view text, const Rect& rect, int size, Color color) {
  drawText(text, rect, size, color, Qt::AlignHCenter | Qt::AlignVCenter);
}

void Canvas::RightText(std::string_view text, const Rect& rect, int size, Color color) {
  drawText(text, rect, size, color, Qt::AlignRight | Qt::AlignTop);
}

void Canvas::Clip(const Rect& rect) {
  if (!painter_) return;
  const QRectF r = qrect(rect).normalized();
  clips_.push_back(clips_.empty() ? r : clips_.back().intersected(r));
  painter_->setClipRect(clips_.back());
  updateDeviceClip();
}

void Canvas::updateDeviceClip() {
  deviceClip_ = image_.rect();
  if (clips_.empty()) return;
  // The painter clips to whole pixels the way an aliased clip does: edges rounded.
  const double s = dpi_ / 96.0;
  const QRectF& c = clips_.back();
  const QRect pixels(QPoint(qRound(c.left() * s), qRound(c.top() * s)),
                     QPoint(qRound(c.right() * s) - 1, qRound(c.bottom() * s) - 1));
  deviceClip_ = deviceClip_.intersected(pixels);
}

void Canvas::Unclip() {
  if (!painter_ || clips_.empty()) return;
  clips_.pop_back();
  if (clips_.empty()) {
    painter_->setClipping(false);
  } else {
    painter_->setClipRect(clips_.back());
  }
  updateDeviceClip();
}

float Canvas::TextWidth(std::string_view text, int size) const {
  if (metrics_.empty()) return 7.0f * static_cast<float>(text.size());
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return std::ceil(static_cast<float>(
      metrics_[static_cast<std::size_t>(fontIndex(size))].horizontalAdvance(s)));
}

tervik::Error Canvas::WritePNG(const std::string& path) const {
  if (window_ != nullptr) return tervik::Error::New("PNG export requires offscreen canvas");
  if (image_.isNull()) return tervik::Error::New("graphics: canvas closed");
  bool opaque = true;
  for (int y = 0; y < image_.height() && opaque; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
    opaque = std::all_of(row, row + image_.width(), [](QRgb p) { return qAlpha(p) == 255; });
  }
  const QImage out =
      image_.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(out)) {
    return tervik::Errorf("encode {}: {}", path, writer.errorString().toStdString());
  }
  return tervik::WriteFileAtomic(
      path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), 0666);
}

void Canvas::Discard() {
  if (painter_) {
    painter_->end();
    painter_.reset();
  }
  clips_.clear();
}

void Canvas::Close() {
  Discard();
  fonts_.clear();
  metrics_.clear();
  stamps_.clear();
  image_ = QImage();
}

}  // namespace korvex::graphics
