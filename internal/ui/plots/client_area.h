// The main window's client area: the surface the canvas paints every frame onto, under the
// toolbar controls and panes, which passes paint and mouse events in layout units to its owner.
#pragma once

#include <QWidget>

namespace korvex::ui {

// What the client area asks of its owner; positions are layout units.
class ClientHandler {
 public:
  virtual void paintClient() = 0;
  virtual void resizeClient() = 0;
  virtual void mousePress(double x, double y) = 0;
  virtual void mouseMove(double x, double y) = 0;
  virtual void mouseRelease(double x, double y) = 0;
  virtual void mouseDoubleClick(double x, double y) = 0;
  virtual void mouseWheel(double x, double y, double delta) = 0;
  virtual void mouseCaptureLost() = 0;

 protected:
  ~ClientHandler() = default;
};

class ClientArea : public QWidget {
 public:
  ClientArea(ClientHandler& handler, QWidget* parent);

  // Layout units per Qt pixel are 1 / scale.
  void setScale(double scale) { scale_ = scale; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  ClientHandler& handler_;
  double scale_ = 1;
};

}  // namespace korvex::ui
