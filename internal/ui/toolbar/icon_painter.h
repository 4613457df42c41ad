// Paints a toolbar icon (toolbar_icons.h) onto a button: drawn into a bitmap four times the
// button's size, then scaled down with smoothing, so the thin vector strokes stay crisp at any
// layout scale.
#pragma once

#include <QColor>
#include <QRect>

#include "internal/ui/toolbar/toolbar_icons.h"

class QPainter;

namespace korvex::ui {

// Paints `icon` into `rect` of `painter` at layout scale `scale`. `face` is the button face
// (the bitmap's background and the knobs' fill), `text` the colour of an icon without its own;
// `focus` adds a focus rectangle.
void paintToolbarIcon(QPainter& painter, const QRect& rect, const IconDrawing& icon, double scale,
                      const QColor& face, const QColor& text, bool focus);

}  // namespace korvex::ui
