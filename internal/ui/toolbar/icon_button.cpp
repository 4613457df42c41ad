/*
 * A toolbar button that paints itself through toolbarIcon and paintToolbarIcon, from its icon
 * kind, a look set by the owner and its live widget state.
 */
#include "internal/ui/toolbar/icon_button.h"

#include <QPainter>

#include "internal/ui/toolbar/icon_painter.h"

namespace korvex::ui {

IconButton::IconButton(ToolbarIcon icon, const QString& name, const QString& tooltip,
                       QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setText(name);
  setAccessibleName(name);
  setToolTip(tooltip);
  setFocusPolicy(Qt::StrongFocus);
}

void IconButton::setScale(double scale) {
  scale_ = scale;
  update();
}

// Only changes to the four look flags repaint; enabled, hovered and pressed are read from the
// widget in drawing, which replaces the look's own values for them.
void IconButton::setLook(const IconState& look) {
  const IconState before = look_;
  look_ = look;
  if (before.connected != look.connected || before.connecting != look.connecting ||
      before.recording != look.recording || before.playing != look.playing) {
    update();
  }
}

void IconButton::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  update();
}

IconDrawing IconButton::drawing() const {
  IconState state = look_;
  state.enabled = isEnabled();
  state.hovered = hovered_;
  state.pressed = isDown();
  return toolbarIcon(icon_, state);
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintToolbarIcon(p, rect(), drawing(), scale_, palette().color(QPalette::Button),
                   palette().color(QPalette::ButtonText), hasFocus());
}

}  // namespace korvex::ui
