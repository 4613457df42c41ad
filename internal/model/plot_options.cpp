#include "internal/model/plot_options.h"

#include <cmath>
#include <ranges>

namespace korvex::model {

tervik::Error PlotOptions::Validate() const {
  if (Origin != "start" && Origin != "end" && Origin != "llh") {
    return tervik::Error::New("Select Start, End or Lat/Lon/H.");
  }
  if (RTBuffer < 100 || RTBuffer > 1000000) {
    return tervik::Error::New("RT buffer must be 100\u20131,000,000 position points.");
  }
  if (!std::isfinite(Lat) || !std::isfinite(Lon) || !std::isfinite(H)) {
    return tervik::Error::New("Coordinates must be finite numbers.");
  }
  if (Lat < -90 || Lat > 90 || Lon < -180 || Lon > 180) {
    return tervik::Error::New("Latitude must be -90 to 90; longitude -180 to 180 degrees.");
  }
  return {};
}

PlotOptions DefaultPlotOptions() {
  return PlotOptions{.Origin = "start", .Lat = 0, .Lon = 0, .H = 0, .RTBuffer = 10800};
}

namespace {

template <typename Range>
std::optional<Origin> firstLocated(Range&& points) {
  for (const Point& p : points) {
    if (p.Position) return NewOrigin(p.Position->Lat, p.Position->Lon, p.Position->H);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Origin> Reference(std::span<const Point> points, const PlotOptions& options) {
  if (options.Origin == "llh") return NewOrigin(options.Lat, options.Lon, options.H);
  if (options.Origin == "end") return firstLocated(points | std::views::reverse);
  return firstLocated(points);
}

}  // namespace korvex::model
