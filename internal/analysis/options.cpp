#include "internal/analysis/options.h"

#include <cmath>

namespace korvex::analysis {

Options DefaultOptions() {
  Options o;
  o.Reference = "average";
  o.Quality = -1;
  o.GapSeconds = 2;
  return o;
}

tervik::Error Options::Validate() const {
  for (double v : {Start, End, Lat, Lon, Height, GapSeconds, HorizontalLimit, VerticalLimit}) {
    if (!std::isfinite(v)) return tervik::Error::New("settings must be finite");
  }
  if (Start < 0 || Start > End || GapSeconds <= 0 || HorizontalLimit < 0 || VerticalLimit < 0) {
    return tervik::Error::New("invalid time range, gap or error limits");
  }
  if (Quality < -1 || Quality > 8) return tervik::Error::New("invalid quality filter");
  if (Reference != "average" && Reference != "start" && Reference != "end" &&
      Reference != "truth") {
    return tervik::Error::New("unknown reference");
  }
  if (std::abs(Lat) > 90 || std::abs(Lon) > 180) {
    return tervik::Error::New("invalid reference coordinates");
  }
  return {};
}

}  // namespace korvex::analysis
