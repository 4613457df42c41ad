#include "internal/analysis/summary.h"

#include "internal/analysis/json_fields.h"
#include "internal/json/json_text.h"
#include "tervik/receiver/stream.h"

namespace korvex::analysis {

std::string BuildText(const BuildInfo& build) {
  if (build.Version.empty()) return "unknown";
  std::string text = build.Version;
  if (!build.Revision.empty()) text += " " + build.Revision;
  if (build.Modified) text += " modified";
  return text;
}

Summary NewSummary(const source::Dataset& dataset, const Result& result,
                   const std::string& signalKey, const BuildInfo& build) {
  Summary s;
  s.Version = std::string(kFormatVersion);
  s.Build = BuildText(build);
  s.DatasetPath = dataset.Path;
  s.SHA256 = dataset.SHA256;
  s.TimeDomain = dataset.TimeDomain;
  s.Warnings = dataset.Warnings;
  s.Statistics = result;
  s.SignalKey = signalKey;
  if (auto it = dataset.Signals.find(signalKey); it != dataset.Signals.end()) {
    s.SignalStatistics = Signals(it->second, result.Options.Start, result.Options.End,
                                 result.Options.GapSeconds);
  }
  s.Definitions = {
      {"units", "position m; elapsed s; C/N0 dB-Hz; LLH degrees/degrees/ellipsoidal m"},
      {"reference",
       "truth means absolute error; average/start/end mean relative dispersion, not accuracy"},
      {"quantiles",
       "linear interpolation at (n-1)*p; standard deviation uses population denominator n"},
      {"fixed_samples",
       "Q=4 observations / all GGA or POS observations in source and interval, before quality "
       "filtering"},
      {"fixed_time",
       "left-hold Q=4 duration / covered duration; intervals greater than GapSeconds excluded; "
       "final sample has zero duration"},
      {"valid_signal_fraction",
       "valid reported C/N0 rows / all reported rows; does not include unreported epochs"},
      {"gaps", "intervals exceeding user GapSeconds; not proof of network packet loss"},
      {"drift", "last minus first selected ENU position"},
      {"time", "relative to first usable file epoch; no silent conversion between GNSS time systems"},
  };
  return s;
}

tervik::Error WriteSummary(tervik::Writer& writer, const Summary& s) {
  using detail::Json;
  Json j = Json::object();
  if (!s.Comparisons.empty()) {
    Json list = Json::array();
    for (const ComparisonSummary& c : s.Comparisons) {
      Json item{{"DatasetPath", c.DatasetPath},
                {"SHA256", c.SHA256},
                {"Source", c.Source},
                {"Statistics", detail::resultJSON(c.Statistics)}};
      if (!c.Error.empty()) item["Error"] = c.Error;
      list.push_back(std::move(item));
    }
    j["Comparisons"] = std::move(list);
  }
  if (s.Advanced) j["Advanced"] = detail::advancedJSON(*s.Advanced);
  if (!s.ReferencePath.empty()) j["ReferencePath"] = s.ReferencePath;
  if (!s.ReferenceSHA256.empty()) j["ReferenceSHA256"] = s.ReferenceSHA256;
  if (!s.ConvergenceEvents.empty()) {
    Json list = Json::array();
    for (const ConvergenceEvent& e : s.ConvergenceEvents) {
      list.push_back(detail::convergenceEventJSON(e));
    }
    j["ConvergenceEvents"] = std::move(list);
  }
  j["Version"] = s.Version;
  j["Build"] = s.Build;
  j["DatasetPath"] = s.DatasetPath;
  j["SHA256"] = s.SHA256;
  j["TimeDomain"] = s.TimeDomain;
  j["Warnings"] = s.Warnings.empty() ? Json(nullptr) : Json(s.Warnings);
  j["Statistics"] = detail::resultJSON(s.Statistics);
  j["SignalKey"] = s.SignalKey;
  j["SignalStatistics"] = detail::signalResultJSON(s.SignalStatistics);
  Json definitions = Json::object();
  for (const auto& [key, text] : s.Definitions) definitions[key] = text;
  j["Definitions"] = std::move(definitions);
  const std::string text = json::Text(j);
  return tervik::receiver::WriteAll(
      writer, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size()));
}

}  // namespace korvex::analysis
