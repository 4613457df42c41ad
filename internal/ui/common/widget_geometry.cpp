/*
 * Turns rectangles in layout units into pixel geometry by scaling each value and rounding it
 * separately.
 */
#include "internal/ui/common/widget_geometry.h"

#include <QComboBox>
#include <QWidget>

#include <cmath>

namespace korvex::ui {

void placeWidget(QWidget* w, const UnitRect& r, double scale) {
  // For example, x = 16 at scale 1.25 gives lround(20.0) = 20 pixels.
  w->setGeometry(static_cast<int>(std::lround(r.x * scale)), static_cast<int>(std::lround(r.y * scale)),
                 static_cast<int>(std::lround(r.w * scale)), static_cast<int>(std::lround(r.h * scale)));
}

void placeWidget(QWidget* w, const UnitRect& r, double scale, const QFont& font) {
  w->setFont(font);
  placeWidget(w, r, scale);
}

void placeCombo(QComboBox* box, double x, double width, double scale, const QFont& font) {
  box->setFont(font);
  // The font is set first so that the size hint reflects it. The box keeps its natural height h,
  // and its top is 23 scaled units minus h/2.
  const int h = box->sizeHint().height();
  box->setGeometry(static_cast<int>(std::lround(x * scale)),
                   static_cast<int>(std::lround(23 * scale)) - h / 2,
                   static_cast<int>(std::lround(width * scale)), h);
}

}  // namespace korvex::ui
