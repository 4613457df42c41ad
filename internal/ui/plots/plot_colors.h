// The colours the position plots and the signal views share: titles, backgrounds, grid lines and
// axis labels.
#pragma once

#include "internal/graphics/geometry.h"

namespace korvex::ui {

inline constexpr graphics::Color kTitle = 0x26323E;
inline constexpr graphics::Color kWhite = 0xFFFFFF;
inline constexpr graphics::Color kGrid = 0xC0C0C0;
inline constexpr graphics::Color kLabel = 0x657382;

}  // namespace korvex::ui
