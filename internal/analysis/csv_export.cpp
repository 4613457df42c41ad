#include "internal/analysis/csv_export.h"

#include <fmt/format.h>

#include "internal/analysis/summary.h"
#include "tervik/base/time.h"
#include "tervik/receiver/stream.h"

namespace korvex::analysis {
namespace {

// Appends one CSV line of already-formatted fields.
void line(std::string& out, std::initializer_list<std::string> fields) {
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) out += ',';
    out += detail::csvField(f);
    first = false;
  }
  out += '\n';
}

tervik::Error flush(tervik::Writer& writer, const std::string& out) {
  return tervik::receiver::WriteAll(
      writer,
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
}

std::string boolText(bool b) { return b ? "true" : "false"; }

}  // namespace

namespace detail {

std::string csvFloat(double v) { return fmt::format("{:.17g}", v); }

std::string csvField(std::string_view field) {
  bool quote = !field.empty() && (field[0] == ' ' || field[0] == '\t');
  quote = quote || field.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace detail

tervik::Error WritePositions(tervik::Writer& writer, const source::Dataset& dataset,
                             const Result& result) {
  using detail::csvFloat;
  const Options& o = result.Options;
  std::string out;
  line(out, {"version", "sha256", "source", "elapsed_s", "utc", "quality", "latitude_deg",
             "longitude_deg", "ellipsoidal_height_m", "east_m", "north_m", "up_m", "reference",
             "reference_lat_deg", "reference_lon_deg", "reference_h_m"});
  std::size_t k = 0;
  for (const source::PositionRecord* row : result.Rows) {
    const source::PositionRecord& r = *row;
    if (!r.Valid || r.Elapsed < o.Start || r.Elapsed > o.End ||
        (o.Quality != -1 && o.Quality != r.Quality)) {
      continue;
    }
    if (k >= result.Points.size() || k >= result.References.size()) {
      return tervik::Error::New("statistics and dataset selection differ");
    }
    const model::Point& p = result.Points[k];
    const LLH& ref = result.References[k];
    const model::Geodetic& g = r.Position;
    line(out, {std::string(kFormatVersion), dataset.SHA256, result.Source, csvFloat(r.Elapsed),
               r.UTC.IsZero() ? std::string() : tervik::FormatRFC3339Nano(r.UTC, true),
               fmt::format("{}", r.Quality), csvFloat(g.Lat), csvFloat(g.Lon), csvFloat(g.H),
               csvFloat(p.E), csvFloat(p.N), csvFloat(p.U), o.Reference, csvFloat(ref[0]),
               csvFloat(ref[1]), csvFloat(ref[2])});
    ++k;
  }
  return flush(writer, out);
}

tervik::Error WriteSignals(tervik::Writer& writer, const source::Dataset& dataset,
                           const std::string& signalKey, const Options& options) {
  std::string out;
  line(out, {"version", "sha256", "signal", "elapsed_s", "cn0_dbhz", "valid", "elevation_deg",
             "azimuth_deg", "direction_valid"});
  if (auto it = dataset.Signals.find(signalKey); it != dataset.Signals.end()) {
    const source::SignalSeries& series = it->second;
    for (std::size_t i = 0; i < series.size(); ++i) {
      const source::SignalObservation s = series.Observation(i);
      if (s.Elapsed < options.Start || s.Elapsed > options.End) continue;
      line(out, {std::string(kFormatVersion), dataset.SHA256, signalKey,
                 detail::csvFloat(s.Elapsed), detail::csvFloat(s.CNR), boolText(s.Valid),
                 fmt::format("{}", s.Elevation), fmt::format("{}", s.Azimuth),
                 boolText(s.SkyValid)});
    }
  }
  return flush(writer, out);
}

}  // namespace korvex::analysis
