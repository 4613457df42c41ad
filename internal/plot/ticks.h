// Grid steps and axis labels of the position plots: "nice" metre steps for the plan view and the
// value axes, time steps for the time axes, the scale-bar label, and the tick-label texts.
#pragma once

#include <string>
#include <vector>

namespace korvex::plot {

// The smallest of 1, 2, 5 or 10 times a power of ten that puts at least 30 layout units between
// grid lines at `metresPerPixel` metres per unit. Values are exact decimal steps (0.0005, not
// 0.00050000000000000001), so labels built from them carry no float noise. 1 for a scale that is
// not a positive finite number.
double rtkAutoTick(double metresPerPixel);

// The scale bar at `metresPerPixel`: the rtkAutoTick step and its label in mm (below 1 cm), cm
// (below 1 m), m (below 1 km) or km, with the shortest number that reads back ("0.5 mm", "5 cm",
// "50 m", "2 km").
struct ScaleBar {
  std::string Label;
  double Step = 0;
};
ScaleBar traceScale(double metresPerPixel);

// The time-axis grid step in seconds for [x0, x1] seconds across `width` layout units: the first
// of 0.1, 0.2, 0.5, 1, 3, 6, 12, 30 s, 1, 5, 15, 30 min, 1, 2, 3, 6, 12 h, 1, 2, 7, 14, 35, 70 days
// that leaves at least 60 units between grid lines, else twenty weeks.
double timeAxisStep(double x0, double x1, double width);

// The multiples of `step` within [lo, hi] in ascending order; at most 4096 of them, and none when
// there would be more, when an input is not finite, step <= 0 or lo > hi.
std::vector<double> traceTicks(double lo, double hi, double step);

// `value` with as many decimals as `step` needs (none from 1 up, one for 0.5, two for 0.05);
// a value that is zero up to rounding noise (below 1e-8 x step) prints without a minus sign.
std::string traceTickLabel(double value, double step);

// `seconds` since 1970-01-01 00:00:00 UTC as a UTC time of day: hh:mm:ss.t for steps below 1 s
// (tenths truncated), hh:mm:ss below 60 s, hh:mm otherwise. Empty for a value that is not
// finite or lies beyond the years 1678 to 2262 that nanosecond times cover.
std::string enuTimeLabel(double seconds, double step);

}  // namespace korvex::plot
