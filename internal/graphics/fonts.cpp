#include "internal/graphics/fonts.h"

#include <QPaintDevice>
#include <QStringList>

namespace korvex::graphics {
namespace {

QFont font(const QStringList& families, QFont::StyleHint hint, double units,
           const QPaintDevice* device) {
  QFont f;
  f.setFamilies(families);
  f.setStyleHint(hint);
  f.setWeight(QFont::Normal);
  f.setStyle(QFont::StyleNormal);
  // Point sizes go through the device's logical DPI; choosing them from it makes one unit of
  // font size one unit of layout on every device.
  const int dpi = device != nullptr && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
  f.setPointSizeF(units * 72.0 / dpi);
  return f;
}

}  // namespace

QFont UIFont(double units, const QPaintDevice* device) {
  return font({"Segoe UI", "DejaVu Sans", "Liberation Sans"}, QFont::SansSerif, units, device);
}

QFont TickFont(double units, const QPaintDevice* device) {
  return font({"Tahoma", "DejaVu Sans", "Liberation Sans"}, QFont::SansSerif, units, device);
}

QFont MonoFont(double units, const QPaintDevice* device) {
  return font({"Consolas", "DejaVu Sans Mono", "Liberation Mono"}, QFont::Monospace, units,
              device);
}

}  // namespace korvex::graphics
