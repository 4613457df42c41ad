#include "internal/ui/verification_report.h"

#include <nlohmann/json.hpp>

#include "tervik/base/time.h"

namespace korvex::ui {

std::string verificationReport(const FrameStats& frames, std::uint64_t points, double scale,
                               const source::Stats& s, const std::string& renderError) {
  using nlohmann::ordered_json;
  ordered_json types = nullptr;
  if (!s.Types.empty()) {
    types = ordered_json::object();
    for (const auto& [key, count] : s.Types) types[key] = count;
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
  // The zero time reads as the calendar's first instant, as the other reports write it.
  stats["LastData"] = s.LastData.IsZero() ? "0001-01-01T00:00:00Z"
                                          : tervik::FormatRFC3339Nano(s.LastData, false);
  stats["Quality"] = s.Quality;
  stats["Satellites"] = s.Satellites;
  stats["Error"] = s.Error;
  stats["Connected"] = s.Connected;
  stats["RTCM"] = s.RTCM;
  stats["BXF"] = s.BXF;
  stats["Dropped"] = s.Dropped;

  ordered_json report;
  report["Frames"] = frames.frames;
  report["LastFrameMS"] = frames.lastMS;
  report["MaxFrameMS"] = frames.maxMS;
  report["Points"] = points;
  report["Scale"] = scale;
  report["Stats"] = std::move(stats);
  report["RenderError"] = renderError;
  return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace korvex::ui
