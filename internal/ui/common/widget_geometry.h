// Placing child controls at their geometry in layout units: multiplied by the layout scale and
// given the UI font, and the toolbar's combo boxes centred vertically on the toolbar's middle.
#pragma once

#include <QFont>

class QComboBox;
class QWidget;

namespace korvex::ui {

// A control's place in layout units.
struct UnitRect {
  double x = 0, y = 0, w = 0, h = 0;
};

// Moves `w` to `r` x `scale` (whole pixels).
void placeWidget(QWidget* w, const UnitRect& r, double scale);
// The same, and gives it `font`.
void placeWidget(QWidget* w, const UnitRect& r, double scale, const QFont& font);

// A drop-down list at `x`, `width` units wide, at its natural height, centred on y = 23 units.
void placeCombo(QComboBox* box, double x, double width, double scale, const QFont& font);

}  // namespace korvex::ui
