#include "internal/analysis/gis_export.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/json/json_text.h"
#include "tervik/receiver/stream.h"

namespace korvex::analysis {
namespace {

using Json = nlohmann::ordered_json;

tervik::Error flush(tervik::Writer& writer, const std::string& out) {
  return tervik::receiver::WriteAll(
      writer,
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
}

Json utcJSON(const TrackPoint& p) {
  if (p.UTC.IsZero()) return nullptr;
  return tervik::FormatRFC3339Nano(p.UTC, true);
}

std::string utcText(const TrackPoint& p) { return tervik::FormatRFC3339Nano(p.UTC, true); }

// The runs of a track as [begin, end) index pairs.
std::vector<std::pair<std::size_t, std::size_t>> runs(std::span<const TrackPoint> track) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t i = 0; i < track.size(); ++i) {
    if (out.empty() || track[i].BreakBefore) out.emplace_back(i, i);
    out.back().second = i + 1;
  }
  return out;
}

// XML coordinates: fixed decimals (XML Schema decimals have no exponent), 1e-9 degrees and 0.1 mm.
std::string kmlCoordinates(const TrackPoint& p) {
  return fmt::format("{:.9f},{:.9f},{:.4f}", p.Lon, p.Lat, p.Height);
}

}  // namespace

namespace detail {

std::string xmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace detail

tervik::Error WriteGeoJSON(tervik::Writer& writer, std::span<const TrackPoint> track) {
  const auto spans = runs(track);
  Json features = Json::array();
  for (std::size_t n = 0; n < spans.size(); ++n) {
    const auto [begin, end] = spans[n];
    if (end - begin < 2) continue;  // a LineString needs two positions
    Json coordinates = Json::array();
    for (std::size_t i = begin; i < end; ++i) {
      coordinates.push_back(Json::array({track[i].Lon, track[i].Lat, track[i].Height}));
    }
    features.push_back(
        Json{{"type", "Feature"},
             {"geometry", Json{{"type", "LineString"}, {"coordinates", std::move(coordinates)}}},
             {"properties", Json{{"kind", "run"},
                                 {"run", n + 1},
                                 {"points", end - begin},
                                 {"start_elapsed_s", track[begin].Elapsed},
                                 {"end_elapsed_s", track[end - 1].Elapsed},
                                 {"start_utc", utcJSON(track[begin])},
                                 {"end_utc", utcJSON(track[end - 1])}}}});
  }
  for (std::size_t n = 0; n < spans.size(); ++n) {
    for (std::size_t i = spans[n].first; i < spans[n].second; ++i) {
      const TrackPoint& p = track[i];
      features.push_back(
          Json{{"type", "Feature"},
               {"geometry",
                Json{{"type", "Point"}, {"coordinates", Json::array({p.Lon, p.Lat, p.Height})}}},
               {"properties", Json{{"kind", "point"},
                                   {"run", n + 1},
                                   {"quality", p.Quality},
                                   {"elapsed_s", p.Elapsed},
                                   {"utc", utcJSON(p)}}}});
    }
  }
  Json doc{{"type", "FeatureCollection"}, {"features", std::move(features)}};
  return flush(writer, json::Text(doc));
}

tervik::Error WriteKML(tervik::Writer& writer, std::span<const TrackPoint> track,
                       const std::string& name) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
  out += fmt::format("<name>{}</name>\n", detail::xmlEscape(name));
  const auto spans = runs(track);
  for (std::size_t n = 0; n < spans.size(); ++n) {
    const auto [begin, end] = spans[n];
    const TrackPoint& first = track[begin];
    const TrackPoint& last = track[end - 1];
    out += fmt::format("<Placemark>\n<name>Run {}</name>\n", n + 1);
    if (!first.UTC.IsZero() && !last.UTC.IsZero()) {
      out += fmt::format("<TimeSpan><begin>{}</begin><end>{}</end></TimeSpan>\n", utcText(first),
                         utcText(last));
    }
    if (end - begin == 1) {
      out += "<Point>\n<altitudeMode>absolute</altitudeMode>\n<coordinates>" +
             kmlCoordinates(first) + "</coordinates>\n</Point>\n";
    } else {
      out += "<LineString>\n<altitudeMode>absolute</altitudeMode>\n<coordinates>\n";
      for (std::size_t i = begin; i < end; ++i) out += kmlCoordinates(track[i]) + "\n";
      out += "</coordinates>\n</LineString>\n";
    }
    out += "</Placemark>\n";
  }
  out += "</Document>\n</kml>\n";
  return flush(writer, out);
}

tervik::Error WriteGPX(tervik::Writer& writer, std::span<const TrackPoint> track,
                       const std::string& name) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"Korvex\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  out += fmt::format("<trk>\n<name>{}</name>\n", detail::xmlEscape(name));
  for (const auto& [begin, end] : runs(track)) {
    out += "<trkseg>\n";
    for (std::size_t i = begin; i < end; ++i) {
      const TrackPoint& p = track[i];
      out += fmt::format("<trkpt lat=\"{:.9f}\" lon=\"{:.9f}\"><ele>{:.4f}</ele>", p.Lat, p.Lon,
                         p.Height);
      if (!p.UTC.IsZero()) out += "<time>" + utcText(p) + "</time>";
      out += fmt::format("<type>quality {}</type></trkpt>\n", p.Quality);
    }
    out += "</trkseg>\n";
  }
  out += "</trk>\n</gpx>\n";
  return flush(writer, out);
}

tervik::Error WriteGeoJSON(tervik::Writer& writer, const Result& result) {
  return WriteGeoJSON(writer, TrackPoints(result));
}

tervik::Error WriteKML(tervik::Writer& writer, const Result& result, const std::string& name) {
  return WriteKML(writer, TrackPoints(result), name);
}

tervik::Error WriteGPX(tervik::Writer& writer, const Result& result, const std::string& name) {
  return WriteGPX(writer, TrackPoints(result), name);
}

}  // namespace korvex::analysis
