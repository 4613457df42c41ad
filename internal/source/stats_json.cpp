#include "internal/source/stats_json.h"

#include "tervik/base/time.h"

namespace korvex::source {

nlohmann::ordered_json StatsJSON(const Stats& s, EmptyTypes empty) {
  using nlohmann::ordered_json;
  ordered_json types = nullptr;
  if (!s.Types.empty() || empty == EmptyTypes::Object) {
    types = ordered_json::object();
    for (const auto& [key, count] : s.Types) types[key] = count;  // std::map: byte-wise order
  }
  ordered_json stats;
  stats["Bytes"] = s.Bytes;
  stats["Sentences"] = s.Sentences;
  stats["Invalid"] = s.Invalid;
  stats["Rejected"] = s.Rejected;
  stats["Positions"] = s.Positions;
  stats["UnusableGGA"] = s.UnusableGGA;
  stats["Types"] = std::move(types);
  stats["LastUTC"] = s.LastUTC;
  // RFC 3339 in local time; the zero time as the calendar's first instant, as readers of these
  // reports expect it.
  stats["LastData"] = s.LastData.IsZero() ? "0001-01-01T00:00:00Z"
                                          : tervik::FormatRFC3339Nano(s.LastData, false);
  stats["Quality"] = s.Quality;
  stats["Satellites"] = s.Satellites;
  stats["Error"] = s.Error;
  stats["Connected"] = s.Connected;
  stats["RTCM"] = s.RTCM;
  stats["BXF"] = s.BXF;
  stats["Dropped"] = s.Dropped;
  return stats;
}

}  // namespace korvex::source
