// Names and plot colours of GGA fix qualities, shared by the status line, the plots and the live
// position panel.
#pragma once

#include <string_view>

#include "internal/graphics/geometry.h"

namespace korvex::ui {

// "None", "Single", "DGPS", "PPP", "RTK Fixed", "RTK Float" for 0 to 5, else "Unknown".
std::string_view FixQualityName(int quality);

// The plot colour of a quality: red single, blue DGPS, violet PPP, green RTK fixed, amber RTK
// float, grey for anything else.
graphics::Color FixQualityColor(int quality);

}  // namespace korvex::ui
