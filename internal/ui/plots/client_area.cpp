/*
 * Qt surface that paints nothing itself and hands paint, resize, mouse and wheel events to a
 * ClientHandler. Every position is divided by scale_ first, so the handler works in layout units.
 */
#include "internal/ui/plots/client_area.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace korvex::ui {

ClientArea::ClientArea(ClientHandler& handler, QWidget* parent) : QWidget(parent), handler_(handler) {
  // The canvas paints every pixel of every frame.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // With an opaque paint event and no system background, Qt does not clear the widget first; the
  // handler repaints all of it.
  setAttribute(Qt::WA_NoSystemBackground);
  // With tracking off, move events arrive only while a button is held, so they come only during
  // drags; they are not filtered by button.
  setMouseTracking(false);
}

void ClientArea::paintEvent(QPaintEvent*) { handler_.paintClient(); }

void ClientArea::resizeEvent(QResizeEvent*) { handler_.resizeClient(); }

void ClientArea::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Example: with scale 2, a press at Qt x 300 reaches the handler as 150.
  handler_.mousePress(e->position().x() / scale_, e->position().y() / scale_);
}

void ClientArea::mouseMoveEvent(QMouseEvent* e) {
  handler_.mouseMove(e->position().x() / scale_, e->position().y() / scale_);
}

void ClientArea::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  handler_.mouseRelease(e->position().x() / scale_, e->position().y() / scale_);
}

void ClientArea::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  handler_.mouseDoubleClick(e->position().x() / scale_, e->position().y() / scale_);
}

void ClientArea::wheelEvent(QWheelEvent* e) {
  // The raw vertical angle delta is passed on, so its sign gives the direction of the turn.
  handler_.mouseWheel(e->position().x() / scale_, e->position().y() / scale_, e->angleDelta().y());
}

bool ClientArea::event(QEvent* e) {
  // Lets the handler end a drag when the mouse grab is lost; the event still goes to QWidget
  // afterwards.
  if (e->type() == QEvent::UngrabMouse) handler_.mouseCaptureLost();
  return QWidget::event(e);
}

}  // namespace korvex::ui
