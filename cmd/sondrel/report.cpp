#include "cmd/sondrel/report.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_text.h"
#include "internal/source/stats_json.h"
#include "tervik/base/duration.h"

namespace sondrel {

using nlohmann::ordered_json;

std::string FormatReport(const std::string& port, int baud, tervik::Duration duration,
                         const korvex::source::Stats& s) {
  ordered_json report;
  report["Port"] = port;
  report["Baud"] = baud;
  report["Duration"] = tervik::FormatDuration(duration);
  report["Stats"] = korvex::source::StatsJSON(s, korvex::source::EmptyTypes::Object);
  std::string text = korvex::json::Text(report);
  text.pop_back();  // the line feed
  return text;
}

}  // namespace sondrel
