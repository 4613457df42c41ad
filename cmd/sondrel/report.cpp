#include "cmd/sondrel/report.h"

#include <nlohmann/json.hpp>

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
  return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace sondrel
