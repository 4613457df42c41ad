#include "internal/plot/ticks.h"

#include <array>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "tervik/base/strconv.h"

namespace korvex::plot {
namespace {

// m x 10^e, correctly rounded: powers of ten up to 1e22 are exact doubles, so one multiplication
// or division by one rounds once. Beyond that range the step is far from any label anyway.
double decimal(int m, int e) {
  if (e >= 0) return m * std::pow(10.0, e);
  return m / std::pow(10.0, -e);
}

}  // namespace

double rtkAutoTick(double metresPerPixel) {
  const double target = 30 * metresPerPixel;
  if (!(target > 0) || !std::isfinite(target)) return 1;
  const int e = static_cast<int>(std::floor(std::log(target) * 0.4342944819032518));
  for (int m : {1, 2, 5}) {
    const double step = decimal(m, e);
    if (step >= target) return step;
  }
  return decimal(10, e);
}

ScaleBar traceScale(double metresPerPixel) {
  const double step = rtkAutoTick(metresPerPixel);
  double shown = step;
  const char* unit = " m";
  if (step < 0.01) {
    shown = step * 1000, unit = " mm";
  } else if (step < 1) {
    shown = step * 100, unit = " cm";
  } else if (step >= 1000) {
    shown = step / 1000, unit = " km";
  }
  // Changing the unit multiplies once more; fifteen significant digits drop the last-bit
  // noise that would otherwise print as 0.5000000000000001 mm.
  if (auto exact = tervik::ParseFloat(fmt::format("{:.15g}", shown))) shown = *exact;
  return ScaleBar{tervik::FormatFloat(shown) + unit, step};
}

double timeAxisStep(double x0, double x1, double width) {
  static constexpr std::array<double, 23> steps{
      0.1,   0.2,   0.5,   1,      3,      6,      12,      30,      60,      300,     900, 1800,
      3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800, 1209600, 3024000, 6048000};
  const double least = (x1 - x0) / width * 60;
  for (double step : steps) {
    if (step >= least) return step;
  }
  return 12096000;
}

std::vector<double> traceTicks(double lo, double hi, double step) {
  std::vector<double> ticks;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step) || step <= 0 || lo > hi) {
    return ticks;
  }
  const double first = std::ceil(lo / step);
  const double last = std::floor(hi / step);
  if (!std::isfinite(first) || !std::isfinite(last) || first > last || last - first >= 4096) {
    return ticks;
  }
  double previous = first - 1;
  for (double k = first; k <= last; k += 1) {
    const double value = k * step;
    if (!(k > previous) || !std::isfinite(value)) break;
    previous = k;
    if (lo <= value && value <= hi) ticks.push_back(value);
  }
  return ticks;
}

std::string traceTickLabel(double value, double step) {
  int digits = 0;
  if (step > 0 && std::isfinite(step)) {
    digits = std::max(0, static_cast<int>(-std::floor(std::log10(step))));
  }
  if (std::fabs(value) < 1e-8 * step) value = 0;
  return fmt::format("{:.{}f}", value, digits);
}

std::string enuTimeLabel(double seconds, double step) {
  if (!std::isfinite(seconds)) return "";
  constexpr std::int64_t kSecond = 1'000'000'000;
  constexpr std::int64_t kDay = 86'400 * kSecond;
  const double ns = std::round(seconds * 1e9);
  if (std::fabs(ns) >= 9.2e18) return "";
  std::int64_t ofDay = static_cast<std::int64_t>(ns) % kDay;
  if (ofDay < 0) ofDay += kDay;
  const std::int64_t s = ofDay / kSecond;
  const int hh = static_cast<int>(s / 3600), mm = static_cast<int>(s / 60 % 60),
            ss = static_cast<int>(s % 60);
  if (step < 1) {
    return fmt::format("{:02}:{:02}:{:02}.{}", hh, mm, ss, ofDay % kSecond / (kSecond / 10));
  }
  if (step < 60) return fmt::format("{:02}:{:02}:{:02}", hh, mm, ss);
  return fmt::format("{:02}:{:02}", hh, mm);
}

}  // namespace korvex::plot
