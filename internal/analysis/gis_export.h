// Map exports of a track of positions: GeoJSON (RFC 7946), KML 2.2 and GPX 1.1, for GIS tools and
// GPS software. Each continuous run of the track (see TrackPoint::BreakBefore) becomes its own
// line: a GeoJSON LineString, a KML LineString placemark, a GPX track segment. Heights are the
// ellipsoidal heights of the analysis, as in every other analysis export; coordinates are WGS-84
// degrees. The same track always gives the same bytes.
#pragma once

#include <span>
#include <string>

#include "internal/analysis/dataset_records.h"
#include "internal/analysis/statistics.h"
#include "tervik/base/error.h"
#include "tervik/base/io.h"

namespace korvex::analysis {

// A FeatureCollection: per run of two or more points a LineString feature (properties "kind"
// "run", "run", "points", "start_elapsed_s", "end_elapsed_s", "start_utc", "end_utc"), then per
// point a Point feature ("kind" "point", "run", "quality", "elapsed_s", "utc"; an unknown UTC is
// null). Positions are longitude, latitude, height. The result is the writer's error.
tervik::Error WriteGeoJSON(tervik::Writer& writer, std::span<const TrackPoint> track);

// A KML document named `name`: per run a placemark "Run n" with a LineString (a Point for a run of
// one point), absolute altitudes, and the run's UTC span when known.
tervik::Error WriteKML(tervik::Writer& writer, std::span<const TrackPoint> track,
                       const std::string& name);

// A GPX document with one track named `name`, one segment per run; each point with its height,
// its UTC time when known and its fix quality as the point type ("quality 4").
tervik::Error WriteGPX(tervik::Writer& writer, std::span<const TrackPoint> track,
                       const std::string& name);

// The same for the selected positions of a result.
tervik::Error WriteGeoJSON(tervik::Writer& writer, const Result& result);
tervik::Error WriteKML(tervik::Writer& writer, const Result& result, const std::string& name);
tervik::Error WriteGPX(tervik::Writer& writer, const Result& result, const std::string& name);

namespace detail {

// `text` with &, <, >, " and ' as XML character references.
std::string xmlEscape(std::string_view text);

}  // namespace detail

}  // namespace korvex::analysis
