#include "internal/ui/toolbar/icon_painter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace korvex::ui {
namespace {

QColor qcolor(graphics::Color c) { return QColor((c >> 16) & 255, (c >> 8) & 255, c & 255); }

}  // namespace

void paintToolbarIcon(QPainter& painter, const QRect& rect, const IconDrawing& icon, double scale,
                      const QColor& face, const QColor& text, bool focus) {
  const int w = rect.width(), h = rect.height();
  if (w <= 0 || h <= 0) return;
  QImage image(4 * w, 4 * h, QImage::Format_ARGB32_Premultiplied);
  image.fill(face);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double s = 4 * scale;
  // Icon units to bitmap pixels, halves rounded away from zero.
  auto at = [&](IconPoint u) {
    return QPointF(std::round(u.x * s + 2 * w), std::round(u.y * s + 2 * h));
  };
  auto len = [&](double units) { return units * s; };

  if (icon.backdrop) {
    p.setPen(Qt::NoPen);
    p.setBrush(qcolor(*icon.backdrop));
    const double inset = 2 * s;
    p.drawRoundedRect(QRectF(inset, inset, 4 * w - 2 * inset, 4 * h - 2 * inset), 4 * s, 4 * s);
  }

  const QColor ink = icon.color ? qcolor(*icon.color) : text;
  QPen pen(ink, std::max(1, static_cast<int>(1.65 * s)), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  for (const IconShape& shape : icon.shapes) {
    switch (shape.kind) {
      case IconShape::Kind::Line: {
        p.setPen(pen);
        p.drawLine(at(shape.a), at(shape.b));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Round ends: a dot of 0.25 units at each end (at least the stroke's half width).
        const double dot = std::max(len(0.25), pen.widthF() / 2);
        p.drawEllipse(at(shape.a), dot, dot);
        p.drawEllipse(at(shape.b), dot, dot);
        break;
      }
      case IconShape::Kind::Disc:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(at(shape.a), len(shape.r), len(shape.r));
        break;
      case IconShape::Kind::Knob:
        p.setPen(pen);
        p.setBrush(face);
        p.drawEllipse(at(shape.a), len(shape.r), len(shape.r));
        break;
      case IconShape::Kind::Polygon: {
        QPolygonF polygon;
        for (const IconPoint& q : shape.points) polygon << at(q);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(polygon);
        break;
      }
      case IconShape::Kind::Frame:
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(at(shape.a), at(shape.b)));
        break;
      case IconShape::Kind::Block:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(at(shape.a), at(shape.b)), len(shape.r) / 2, len(shape.r) / 2);
        break;
    }
  }
  if (focus) {
    p.setPen(QPen(ink, 4, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(12, 12, 4 * w - 24, 4 * h - 24));
  }
  p.end();
  painter.drawImage(rect, image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

}  // namespace korvex::ui
