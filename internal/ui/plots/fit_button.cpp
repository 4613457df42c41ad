/*
 * Checkable button drawn by hand. It first paints the style's command panel, sunken while checked
 * or held down. It then draws the icon from the fixed stroke table around the centre, with x and y
 * swapped for the vertical variant and offsets scaled by scale_. A focus rectangle comes last.
 */
#include "internal/ui/plots/fit_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <array>
#include <cmath>

namespace korvex::ui {

FitButton::FitButton(bool vertical, QWidget* parent) : QAbstractButton(parent), vertical_(vertical) {
  setObjectName(vertical ? "fitVertical" : "fitHorizontal");
  setAccessibleName(vertical ? "Fit vertical" : "Fit horizontal");
  setToolTip(vertical ? "Fit V: fit E/N/U to visible data. Pressed = enabled."
                      : "Fit H: keep latest time centered. Pressed = enabled.");
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
}

void FitButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton frame;
  frame.initFrom(this);
  // Both the toggled-on state and a press still in progress draw the button as pushed.
  const bool pushed = isChecked() || isDown();
  frame.state |= pushed ? QStyle::State_Sunken : QStyle::State_Raised;
  if (pushed) frame.state |= QStyle::State_On;
  p.drawPrimitive(QStyle::PE_PanelButtonCommand, frame);

  // A double arrow between two bars, in units around the centre.
  static constexpr std::array<std::array<int, 4>, 7> strokes{{{-8, -5, -8, 5},
                                                               {8, -5, 8, 5},
                                                               {-5, 0, 5, 0},
                                                               {-5, 0, -2, -3},
                                                               {-5, 0, -2, 3},
                                                               {5, 0, 2, -3},
                                                               {5, 0, 2, 3}}};
  // Moving the icon one pixel right and down while pushed makes it look pressed in.
  const double cx = width() / 2.0 + (pushed ? 1 : 0);
  const double cy = height() / 2.0 + (pushed ? 1 : 0);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Pen width is the rounded scale, never below 1: a scale of 1.4 gives 1 and 2.6 gives 3.
  p.setPen(QPen(QColor(48, 60, 72), std::max(1.0, std::round(scale_))));
  auto at = [&](int a, int b) {
    // Swapping each stroke end's coordinates turns the horizontal icon into the vertical one.
    const int x = vertical_ ? b : a, y = vertical_ ? a : b;
    // Offsets are rounded to whole pixels, and antialiasing is off, so lines stay crisp at any
    // scale.
    return QPointF(cx + std::round(x * scale_), cy + std::round(y * scale_));
  };
  for (const auto& s : strokes) p.drawLine(at(s[0], s[1]), at(s[2], s[3]));
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // Inset 3 pixels so the focus frame sits inside the panel's edge.
    focus.rect = rect().adjusted(3, 3, -3, -3);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace korvex::ui
