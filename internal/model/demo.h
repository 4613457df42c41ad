// Synthetic positions for the demonstration mode: a slow wander of a few decimetres with small
// fast ripples, at 10 Hz, already in east/north/up metres.
#pragma once

#include <vector>

#include "internal/model/point.h"

namespace korvex::model {

// `n` points (none for n below 1) at T = 0.1·i seconds, quality 4 (RTK fixed), without a
// Position, so no origin is ever derived from them and they are plotted as they are.
std::vector<Point> Demo(int n);

}  // namespace korvex::model
