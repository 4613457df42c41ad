/*
 * Builds the report as an ordered JSON object, so the members come out in the order they are
 * assigned below, and turns it into text with json::Text.
 */
#include "internal/ui/app/verification_report.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_text.h"
#include "internal/source/stats_json.h"

namespace korvex::ui {

std::string verificationReport(const FrameStats& frames, std::uint64_t points, double scale,
                               const source::Stats& s, const std::string& renderError) {
  using nlohmann::ordered_json;
  ordered_json report;
  report["Frames"] = frames.frames;
  report["LastFrameMS"] = frames.lastMS;
  report["MaxFrameMS"] = frames.maxMS;
  report["Points"] = points;
  report["Scale"] = scale;
  // EmptyTypes::Null writes the type counts as null when the statistics hold none.
  report["Stats"] = source::StatsJSON(s, source::EmptyTypes::Null);
  report["RenderError"] = renderError;
  return json::Text(report);
}

}  // namespace korvex::ui
