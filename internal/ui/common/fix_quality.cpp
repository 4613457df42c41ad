/*
 * Maps GGA fix-quality numbers to display names and to plot colours written as 0xRRGGBB.
 */
#include "internal/ui/common/fix_quality.h"

#include <array>

namespace korvex::ui {

std::string_view FixQualityName(int quality) {
  static constexpr std::array<std::string_view, 6> names{"None",      "Single",   "DGPS",
                                                         "PPP",       "RTK Fixed", "RTK Float"};
  // Values outside 0 to 5, such as -1 or 6, give "Unknown". The check also keeps the array index
  // in range.
  if (quality < 0 || quality >= static_cast<int>(names.size())) return "Unknown";
  return names[static_cast<std::size_t>(quality)];
}

graphics::Color FixQualityColor(int quality) {
  switch (quality) {
    case 1: return 0xFF0000;
    case 2: return 0x0000FF;
    case 3: return 0x9333EA;
    case 4: return 0x00AA00;
    case 5: return 0xF59E0B;
    // Quality 0 also lands here, so it is drawn grey.
    default: return 0x808080;
  }
}

}  // namespace korvex::ui
