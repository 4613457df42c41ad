/*
 * Keeps the chart's scroll offset within what the last layout allowed, and turns wheel deltas into
 * whole-unit moves, carrying the fraction between calls.
 */
#include "internal/ui/plots/signal_scroll.h"

#include <algorithm>
#include <cmath>

namespace korvex::ui {

void SignalScroll::layout(double total, double width) {
  // The page is the width minus 50 and never below 1, so even a very narrow chart has a page.
  page_ = std::max(1, static_cast<int>(std::clamp(width - 50, 0.0, 1e9)));
  const int content = static_cast<int>(std::ceil(std::clamp(total, 0.0, 1e9)));
  max_ = std::max(0, content - page_);
  // The range max is content − 1, so the thumb's last position, rangeMax − page + 1, equals max_.
  rangeMax_ = content < 2 ? 0 : content - 1;
  offset_ = std::clamp(offset_, 0, max_);
}

ScrollBarState SignalScroll::bar() const { return {rangeMax_, page_, offset_, max_ > 0}; }

bool SignalScroll::scrollTo(int position) {
  const int next = std::clamp(position, 0, max_);
  if (next == offset_) return false;
  offset_ = next;
  return true;
}

bool SignalScroll::wheel(double x, double y, double delta) {
  if (!(rect.W() > 0) || !rect.Contains(static_cast<float>(x), static_cast<float>(y))) return false;
  // A 120-delta notch is 80 units, kept in 1/120 units; trunc rounds towards zero in both
  // directions, so the fraction carries either way.
  wheelRemainder_ += delta * 80;
  const double steps = std::trunc(wheelRemainder_ / 120);
  wheelRemainder_ -= steps * 120;
  scrollBy(-static_cast<int>(steps));
  return true;
}

void SignalScroll::reset() {
  offset_ = 0;
  wheelRemainder_ = 0;
}

}  // namespace korvex::ui
