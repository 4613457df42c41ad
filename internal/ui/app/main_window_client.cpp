// The main window's client area: drawing a frame (on screen and for captures) and the mouse on
// the plots.
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "internal/ui/app/main_layout.h"
#include "internal/ui/app/main_window.h"
#include "internal/ui/plots/plot_painter.h"
#include "internal/ui/plots/signal_painter.h"
#include "internal/ui/sidebar/sidebar.h"

namespace korvex::ui {

// Times a frame from Begin through End and adds it to frames_. A failed Begin returns early and is
// not counted, while a failed End still is.
tervik::Error MainWindow::drawFrame(graphics::Canvas& canvas) {
  const auto start = std::chrono::steady_clock::now();
  if (tervik::Error err = canvas.Begin()) {
    recordDrawingFailure(err);
    return err;
  }
  // The panes are recomputed from the last layout's size, so the drawing matches the widgets
  // placed there.
  FrameLayout frame{width_, height_, mainPanes(width_, height_, shell_.state().roverPlotShown),
                    sidebarTitle(shell_.sidebar(sidebar_->projectsTab()))};
  WindowState& state = shell_.state();
  paintPlots(canvas, state.plots, frame);
  // Signal views draw only in signal mode with a right pane of non-zero width, which excludes the
  // rover plot.
  if (state.plots.signalMode && frame.panes.right.W() > 0) {
    paintSignalViews(canvas, state.signalScroll, {state.signals, state.inventory, tervik::Time::Now()},
                     frame.panes.right);
  }
  tervik::Error err = canvas.End();
  if (err) recordDrawingFailure(err);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  frames_.lastMS = ms;
  frames_.maxMS = std::max(frames_.maxMS, ms);
  ++frames_.frames;
  return err;
}

void MainWindow::paintClient() {
  // Nothing is drawn when either side is below 10 layout units.
  if (width_ < 10 || height_ < 10) return;
  // The window canvas is created on the first paint, sized in device pixels; a failure is recorded
  // and the next paint tries again.
  if (!canvas_) {
    const qreal ratio = client_->devicePixelRatioF();
    auto canvas = graphics::Canvas::NewWindow(
        client_, static_cast<std::uint32_t>(client_->width() * ratio),
        static_cast<std::uint32_t>(client_->height() * ratio), static_cast<float>(96 * scale_ * ratio));
    if (!canvas) {
      recordDrawingFailure(canvas.error());
      return;
    }
    canvas_.emplace(std::move(*canvas));
  }
  // A failed frame is already recorded; the next paint tries again.
  (void)drawFrame(*canvas_);
  // The scroll bar takes the range of the frame just drawn.
  if (shell_.state().plots.signalMode) syncSignalScrollBar();
}

tervik::Error MainWindow::capture(const std::string& path) {
  // Captures at scale_ without the device pixel ratio, rounding each side: 1180 x 790 at 1.25
  // gives 1475 x 988, since 987.5 rounds up.
  auto canvas = graphics::Canvas::NewOffscreen(static_cast<std::uint32_t>(std::lround(width_ * scale_)),
                                               static_cast<std::uint32_t>(std::lround(height_ * scale_)),
                                               static_cast<float>(96 * scale_));
  if (!canvas) return canvas.error();
  tervik::Error err = drawFrame(*canvas);
  // The PNG is written only when the frame drew; the offscreen canvas is closed either way.
  if (!err) err = canvas->WritePNG(path);
  canvas->Close();
  return err;
}

void MainWindow::resizeClient() {
  if (scale_ > 0) layout();
}

void MainWindow::mousePress(double x, double y) {
  PlotModel& plots = shell_.state().plots;
  pressX_ = x;
  pressY_ = y;
  plots.press(x, y);
  // The mouse is grabbed only when the press starts a drag, and mouseRelease releases it.
  if (plots.dragging()) client_->grabMouse();
}

void MainWindow::mouseMove(double x, double y) {
  if (shell_.state().plots.move(x, y)) client_->update();
}

void MainWindow::mouseRelease(double x, double y) {
  PlotModel& plots = shell_.state().plots;
  const bool wasDragging = plots.dragging();
  const bool selected = plots.release(x, y);
  if (wasDragging) client_->releaseMouse();
  // A click without drag on the rover plot shows the summary of the layer under it.
  if (shell_.roverPlot().shown() && std::abs(x - pressX_) < 3 && std::abs(y - pressY_) < 3) {
    shell_.roverPlot().showSummaryAt(x, y);
    syncRoverSummary();
  }
  syncFitButtons();
  if (selected || wasDragging) client_->update();
}

void MainWindow::mouseDoubleClick(double x, double y) {
  if (shell_.state().plots.doubleClick(x, y, shell_.state().settings.plot)) client_->update();
}

void MainWindow::mouseWheel(double x, double y, double delta) {
  WindowState& state = shell_.state();
  // In signal mode a wheel turn outside the plan view goes to the signal charts first; if they do
  // not take it, the plots get it.
  if (state.plots.signalMode && !state.plots.trace.Contains(static_cast<float>(x), static_cast<float>(y)) &&
      state.signalScroll.wheel(x, y, delta)) {
    syncSignalScrollBar();
    client_->update();
    return;
  }
  if (shell_.state().plots.wheel(x, y, delta)) {
    syncFitButtons();
    client_->update();
  }
}

// A lost capture ends the drag without a release.
void MainWindow::mouseCaptureLost() { shell_.state().plots.cancelDrag(); }

}  // namespace korvex::ui
