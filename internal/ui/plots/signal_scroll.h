// The sideways scrolling of the C/N0 bar chart: the offset in layout units, its limit from the
// chart's content and width, the scroll bar's values, and what the bar and the mouse wheel do to
// the offset. The painter lays the chart out each frame (layout); the window shows bar() and
// forwards the bar's and the wheel's moves. No Qt here.
#pragma once

#include "internal/graphics/geometry.h"

namespace korvex::ui {

// What the scroll bar shows: positions run 0 .. rangeMax with a page of `page`, so the thumb's
// last position is rangeMax - page + 1 (= the largest offset).
struct ScrollBarState {
  int rangeMax = 0;
  int page = 1;
  int position = 0;
  bool enabled = false;  // disabled, never hidden, when nothing scrolls
  friend bool operator==(const ScrollBarState&, const ScrollBarState&) = default;
};

class SignalScroll {
 public:
  static constexpr int kLineStep = 27;

  // For content `total` units wide in a chart `width` units wide: the largest offset, and the
  // offset clamped to it.
  void layout(double total, double width);

  int offset() const { return offset_; }
  int maxOffset() const { return max_; }
  int page() const { return page_; }
  ScrollBarState bar() const;

  // Moves to `position`, clamped; returns whether the offset changed.
  bool scrollTo(int position);
  bool scrollBy(int delta) { return scrollTo(offset_ + delta); }
  // A wheel turn of `delta` (120 per notch) at (x, y): scrolls when over the chart, keeping the
  // remainder of delta x 80 / 120 so small touchpad steps add up. Returns whether it was over the
  // chart (the wheel is then consumed).
  bool wheel(double x, double y, double delta);
  // Back to the start (switching to the signal view).
  void reset();

  // The chart's rectangle of the last frame, for the wheel.
  graphics::Rect rect{};

 private:
  int offset_ = 0;
  int max_ = 0;
  int page_ = 1;
  int rangeMax_ = 0;
  double wheelRemainder_ = 0;  // in 1/120 of a layout unit
};

}  // namespace korvex::ui
