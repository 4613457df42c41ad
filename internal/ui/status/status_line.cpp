/*
 * Builds the status line by appending parts behind fixed separators to the message, and formats
 * byte counts with thousands separators.
 */
#include "internal/ui/status/status_line.h"

#include <chrono>

#include <fmt/format.h>

#include "internal/ui/common/fix_quality.h"

namespace korvex::ui {

// A comma goes before digit i whenever the digits left from i are a multiple of three: for 1234567
// (7 digits) commas fall before indexes 1 and 4, giving 1,234,567.
std::string groupThousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string composeStatusLine(const std::string& message, const std::optional<LiveStatus>& live,
                              const std::optional<model::Point>& selected,
                              const tervik::Time& now) {
  std::string line = message;
  if (live) {
    const source::Stats& s = live->stats;
    line = fmt::format("{}   |   RX {} bytes   NMEA {}   GGA {}   UTC {}   {} / {} sats", line,
                       groupThousands(s.Bytes), s.Sentences, s.Positions, s.LastUTC,
                       FixQualityName(s.Quality), s.Satellites);
    const source::LoggingStatus& rec = live->recording;
    // Only one recording part appears: an error wins over stopping, and stopping wins over an
    // active recording.
    if (rec.RecordingStats.Err) {
      line += "   |   Recording failed: " + rec.RecordingStats.Err.Text();
    } else if (rec.Stopping) {
      line += "   |   Recording: saving...";
    } else if (rec.Active) {
      line += fmt::format("   |   Recording: dev {} B / corr {} B", rec.RecordingStats.DeviceBytes,
                          rec.RecordingStats.CorrectionBytes);
    }
    if (!live->correction.State.empty()) {
      line += fmt::format("   |   Correction: {} · TX {} B", live->correction.State,
                          live->correction.BytesWritten);
    }
    if (s.Dropped > 0) line += fmt::format("   RX queue dropped {}", s.Dropped);
    // A zero LastData means no data yet and gives no mark; otherwise the mark needs more than 3 s,
    // so exactly 3 s is not stale.
    if (!s.LastData.IsZero() && now.Sub(s.LastData) > std::chrono::seconds(3)) {
      line += "   [No recent data]";
    }
  }
  if (selected) {
    line += fmt::format("   |   Selected {:.3f} s  E {:.3f} N {:.3f} U {:.3f} m  {}", selected->T,
                        selected->E, selected->N, selected->U, FixQualityName(selected->Quality));
  }
  return line;
}

}  // namespace korvex::ui
