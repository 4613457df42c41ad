// The toolbar's texts and choices, without any widget: the connection state's texts for the
// status icon and the connect button, the work-mode box's items, and which button the mouse is
// over.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "internal/graphics/geometry.h"

namespace korvex::ui {

enum class ConnectionState { Disconnected = 0, Connected = 1, Opening = 2 };

struct ConnectionHints {
  std::string_view status;   // the status icon's text and tooltip
  std::string_view connect;  // the connect button's tooltip
};

// "Disconnected" / "Connect device", "Connected" / "Disconnect device", "Connecting..." twice.
ConnectionHints connectionHints(ConnectionState state);

// The work-mode box's items, in order.
enum class WorkMode { Serial = 0, TCP = 1, PPK = 2 };
inline constexpr std::string_view kWorkModeNames[] = {"Serial", "TCP", "PPK"};

// The index of the first rectangle holding (x, y), left and top inclusive, right and bottom
// exclusive; -1 when none does.
int hoverIndex(std::span<const graphics::Rect> rects, float x, float y);

}  // namespace korvex::ui
