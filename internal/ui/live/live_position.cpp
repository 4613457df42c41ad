/*
 * Decides whether the live position is still fresh and formats it for the panel. A position with
 * no reception time stands for no fix.
 */
#include "internal/ui/live/live_position.h"

#include <chrono>

#include <fmt/format.h>

#include "internal/ui/common/fix_quality.h"

namespace korvex::ui {

source::LivePosition freshLivePosition(const source::LivePosition& p, const tervik::Time& now) {
  // The cutoff is exclusive: a fix exactly LivePositionTimeout old already counts as stale.
  if (p.ReceivedAt.IsZero() || now.Sub(p.ReceivedAt) >= source::LivePositionTimeout) return {};
  return p;
}

bool samePosition(const source::LivePosition& a, const source::LivePosition& b) {
  // ReceivedAt is compared too, so the same fix received again counts as a new position.
  return a.Latitude == b.Latitude && a.Longitude == b.Longitude &&
         a.AltitudeMSL == b.AltitudeMSL && a.Quality == b.Quality &&
         a.Satellites == b.Satellites && a.UTC == b.UTC && a.UTCDate == b.UTCDate &&
         a.ReceivedAt == b.ReceivedAt;
}

std::string livePositionText(const source::LivePosition& p) {
  if (p.ReceivedAt.IsZero()) return kWaitingForFix;
  return fmt::format(
      "\r\n  Latitude  {:.9f}°\r\n  Longitude  {:.9f}°\r\n  Height (MSL)  {:.3f} m\r\n\r\n"
      "  Fix  {}\r\n  Satellites  {}\r\n  UTC  {}",
      p.Latitude, p.Longitude, p.AltitudeMSL, FixQualityName(p.Quality), p.Satellites,
      p.UTCText());
}

}  // namespace korvex::ui
