#include "cmd/sondrel/report.h"

#include <nlohmann/json.hpp>

#include "tervik/base/time.h"

namespace sondrel {
namespace {

using nlohmann::ordered_json;

// RFC 3339 in local time; the zero time as the calendar's first instant, as readers of these
// reports expect it.
std::string lastDataText(const tervik::Time& t) {
  if (t.IsZero()) return "0001-01-01T00:00:00Z";
  return tervik::FormatRFC3339Nano(t, false);
}

}  // namespace

std::string FormatReport(const std::string& port, int baud, tervik::Duration duration,
                         const korvex::source::Stats& s) {
  ordered_json types = ordered_json::object();
  for (const auto& [key, count] : s.Types) types[key] = count;  // std::map: byte-wise order

  ordered_json stats;
  stats["Bytes"] = s.Bytes;
  stats["Sentences"] = s.Sentences;
  stats["Invalid"] = s.Invalid;
  stats["Rejected"] = s.Rejected;
  stats["Positions"] = s.Positions;
  stats["UnusableGGA"] = s.UnusableGGA;
  stats["Types"] = std::move(types);
  stats["LastUTC"] = s.LastUTC;
  stats["LastData"] = lastDataText(s.LastData);
  stats["Quality"] = s.Quality;
  stats["Satellites"] = s.Satellites;
  stats["Error"] = s.Error;
  stats["Connected"] = s.Connected;
  stats["RTCM"] = s.RTCM;
  stats["BXF"] = s.BXF;
  stats["Dropped"] = s.Dropped;

  ordered_json report;
  report["Port"] = port;
  report["Baud"] = baud;
  report["Duration"] = tervik::FormatDuration(duration);
  report["Stats"] = std::move(stats);
  return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace sondrel
