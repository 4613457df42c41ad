// An owner-drawn toolbar button: paints its vector icon (toolbar_icons.h) with the backdrop of
// its state. Its name is its text and accessible name; what the user reads is the tooltip. The
// window tells it whether the mouse is over it (the tick's hover poll) and what it shows
// (connected, recording, playing).
#pragma once

#include <QAbstractButton>

#include "internal/ui/toolbar/toolbar_icons.h"

namespace korvex::ui {

class IconButton : public QAbstractButton {
 public:
  IconButton(ToolbarIcon icon, const QString& name, const QString& tooltip, QWidget* parent);

  void setScale(double scale);
  // Connected, connecting, recording or playing; enabled, hovered and pressed come from the
  // button itself.
  void setLook(const IconState& look);
  void setHovered(bool hovered);
  bool hovered() const { return hovered_; }
  // The drawing for the current state.
  IconDrawing drawing() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ToolbarIcon icon_;
  IconState look_;
  bool hovered_ = false;
  double scale_ = 1;
};

}  // namespace korvex::ui
