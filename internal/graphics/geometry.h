// Colours and rectangles as the drawing code and the window's rules share them: plain values
// without any toolkit, so the Qt-free rules (the window's layout and plot state) can hold them.
#pragma once

#include <cstdint>

namespace korvex::graphics {

// A colour as 0xRRGGBB.
using Color = std::uint32_t;

constexpr Color RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (Color{r} << 16) | (Color{g} << 8) | Color{b};
}

// A rectangle in layout units: left, top, right, bottom.
struct Rect {
  float L = 0, T = 0, R = 0, B = 0;
  float W() const { return R - L; }
  float H() const { return B - T; }
  // All four bounds inclusive.
  bool Contains(float x, float y) const { return L <= x && x <= R && T <= y && y <= B; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace korvex::graphics
