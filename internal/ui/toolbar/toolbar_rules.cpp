#include "internal/ui/toolbar/toolbar_rules.h"

namespace korvex::ui {

ConnectionHints connectionHints(ConnectionState state) {
  switch (state) {
    case ConnectionState::Connected: return {"Connected", "Disconnect device"};
    case ConnectionState::Opening: return {"Connecting...", "Connecting..."};
    case ConnectionState::Disconnected: break;
  }
  return {"Disconnected", "Connect device"};
}

int hoverIndex(std::span<const graphics::Rect> rects, float x, float y) {
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const graphics::Rect& r = rects[i];
    if (r.L <= x && x < r.R && r.T <= y && y < r.B) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace korvex::ui
