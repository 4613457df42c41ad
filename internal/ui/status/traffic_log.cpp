/*
 * Limits the traffic summary by time and by change, and keeps the last logged counts to print
 * differences.
 */
#include "internal/ui/status/traffic_log.h"

#include <chrono>

#include <fmt/format.h>

namespace korvex::ui {

void TrafficLog::report(applog::Log& log, std::string_view module, std::uint64_t bytes, bool final,
                        const source::Stats& stats, const tervik::Time& now) {
  // The first call only starts the clock, so the first line comes a second later.
  if (last_.IsZero()) last_ = now;
  if (!final && now.Sub(last_) < std::chrono::seconds(1)) return;
  const counts next{bytes, stats.Sentences, stats.RTCM, stats.BXF, stats.Invalid, stats.Dropped};
  // Unchanged counts leave last_ where it is, so the next change logs at once when a second has
  // passed.
  if (next == counts_) return;
  const applog::Level level = next.dropped > counts_.dropped ? applog::Level::Warn
                                                             : applog::Level::Info;
  log.Record(module, level,
             fmt::format("RX {} B · NMEA {} · RTCM {} · BXF {} · invalid {} · dropped {}",
                         next.bytes - counts_.bytes, next.nmea - counts_.nmea,
                         next.rtcm - counts_.rtcm, next.bxf - counts_.bxf,
                         next.invalid - counts_.invalid, next.dropped - counts_.dropped));
  counts_ = next;
  last_ = now;
}

}  // namespace korvex::ui
