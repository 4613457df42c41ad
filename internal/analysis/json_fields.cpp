#include "internal/analysis/json_fields.h"

#include <fmt/format.h>

#include "tervik/base/strconv.h"

namespace korvex::analysis::detail {
namespace {

Json optional(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

template <typename T>
tervik::Error read(const Json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end()) return {};  // missing keys keep their defaults, as a JSON decoder does
  try {
    out = it->template get<T>();
  } catch (const Json::exception&) {
    return tervik::Errorf("json: cannot read field {} of type {}", tervik::Quote(key),
                          it->type_name());
  }
  return {};
}

}  // namespace

tervik::Error onlyKnownKeys(const Json& j, std::initializer_list<std::string_view> known) {
  if (!j.is_object()) return tervik::Errorf("json: expected an object, got {}", j.type_name());
  for (const auto& [key, value] : j.items()) {
    bool found = false;
    for (std::string_view k : known) found = found || k == key;
    if (!found) return tervik::Errorf("json: unknown field {}", tervik::Quote(key));
  }
  return {};
}

Json optionsJSON(const Options& o) {
  return Json{{"Start", o.Start},
              {"End", o.End},
              {"Reference", o.Reference},
              {"Lat", o.Lat},
              {"Lon", o.Lon},
              {"Height", o.Height},
              {"Quality", o.Quality},
              {"GapSeconds", o.GapSeconds},
              {"HorizontalLimit", o.HorizontalLimit},
              {"VerticalLimit", o.VerticalLimit}};
}

Json advancedJSON(const Advanced& a) {
  return Json{{"ReferenceFile", a.ReferenceFile},
              {"ReferenceSource", a.ReferenceSource},
              {"UTC", a.UTC},
              {"Offset", a.Offset},
              {"Tolerance", a.Tolerance},
              {"EnterH", a.EnterH},
              {"EnterV", a.EnterV},
              {"KeepH", a.KeepH},
              {"KeepV", a.KeepV},
              {"Hold", a.Hold}};
}

Json resultJSON(const Result& r) {
  // Keys are the qualities in decimal, sorted as text.
  std::map<std::string, std::int64_t> counts;
  for (const auto& [quality, count] : r.QualityCounts) counts[fmt::format("{}", quality)] = count;
  Json qualityCounts = Json::object();
  for (const auto& [key, count] : counts) qualityCounts[key] = count;
  return Json{{"Source", r.Source},
              {"Options", optionsJSON(r.Options)},
              {"Total", r.Total},
              {"Valid", r.Valid},
              {"Selected", r.Selected},
              {"QualityCounts", qualityCounts},
              {"FixedSampleFraction", r.FixedSampleFraction},
              {"FixedTimeFraction", optional(r.FixedTimeFraction)},
              {"CoveredSeconds", r.CoveredSeconds},
              {"GapSeconds", r.GapSeconds},
              {"ReferenceLLH", r.ReferenceLLH},
              {"Mean", r.Mean},
              {"RMSE", r.RMSE},
              {"StdDev", r.StdDev},
              {"HorizontalP95", r.HorizontalP95},
              {"VerticalP95", r.VerticalP95},
              {"HorizontalExceedFraction", optional(r.HorizontalExceedFraction)},
              {"VerticalExceedFraction", optional(r.VerticalExceedFraction)},
              {"DriftENU", r.DriftENU},
              {"HorizontalHistogram", r.HorizontalHistogram},
              {"HistogramMax", r.HistogramMax}};
}

Json signalResultJSON(const SignalResult& r) {
  return Json{{"Total", r.Total},
              {"Valid", r.Valid},
              {"Gaps", r.Gaps},
              {"Mean", r.Mean},
              {"P05", r.P05},
              {"Median", r.Median},
              {"P95", r.P95},
              {"ValidFraction", r.ValidFraction},
              {"GapSeconds", r.GapSeconds},
              {"ElevationMean", r.ElevationMean},
              {"ElevationCount", r.ElevationCount}};
}

Json convergenceEventJSON(const ConvergenceEvent& e) {
  return Json{{"Kind", e.Kind}, {"Start", e.Start}, {"Confirmed", e.Confirmed}, {"Delay", e.Delay}};
}

tervik::Result<Options> optionsFrom(const Json& j) {
  if (tervik::Error err =
          onlyKnownKeys(j, {"Start", "End", "Reference", "Lat", "Lon", "Height", "Quality",
                            "GapSeconds", "HorizontalLimit", "VerticalLimit"})) {
    return tervik::Fail(err);
  }
  Options o;
  o.Quality = 0;  // keys left out read as zero values
  tervik::Error err;
  for (tervik::Error e :
       {read(j, "Start", o.Start), read(j, "End", o.End), read(j, "Reference", o.Reference),
        read(j, "Lat", o.Lat), read(j, "Lon", o.Lon), read(j, "Height", o.Height),
        read(j, "Quality", o.Quality), read(j, "GapSeconds", o.GapSeconds),
        read(j, "HorizontalLimit", o.HorizontalLimit), read(j, "VerticalLimit", o.VerticalLimit)}) {
    if (e && !err) err = e;
  }
  if (err) return tervik::Fail(err);
  return o;
}

tervik::Result<Advanced> advancedFrom(const Json& j) {
  if (tervik::Error err =
          onlyKnownKeys(j, {"ReferenceFile", "ReferenceSource", "UTC", "Offset", "Tolerance",
                            "EnterH", "EnterV", "KeepH", "KeepV", "Hold"})) {
    return tervik::Fail(err);
  }
  // Keys left out read as zero values, as for any decoded record.
  Advanced a;
  a.ReferenceFile = 0;
  a.UTC = false;
  a.Tolerance = 0;
  tervik::Error err;
  for (tervik::Error e :
       {read(j, "ReferenceFile", a.ReferenceFile), read(j, "ReferenceSource", a.ReferenceSource),
        read(j, "UTC", a.UTC), read(j, "Offset", a.Offset), read(j, "Tolerance", a.Tolerance),
        read(j, "EnterH", a.EnterH), read(j, "EnterV", a.EnterV), read(j, "KeepH", a.KeepH),
        read(j, "KeepV", a.KeepV), read(j, "Hold", a.Hold)}) {
    if (e && !err) err = e;
  }
  if (err) return tervik::Fail(err);
  return a;
}

}  // namespace korvex::analysis::detail
