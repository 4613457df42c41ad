#include "internal/analysis/gis_export.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/analysis/test_tracks.h"
#include "tervik/base/string_writer.h"

namespace korvex::analysis {
namespace {

using ::testing::HasSubstr;
using testing::Invalid;
using ::testing::Not;
using testing::Record;

TrackPoint At(double t, double lat, double lon, double h, bool breakBefore, bool utc = true) {
  TrackPoint p;
  p.Elapsed = t;
  if (utc) p.UTC = tervik::Time::Date(2024, 6, 9, 12, 0, static_cast<int>(t), 500000000);
  p.Quality = 4;
  p.Lat = lat;
  p.Lon = lon;
  p.Height = h;
  p.BreakBefore = breakBefore;
  return p;
}

// Two runs: three points, then a lone point without a date, west and south of Greenwich so a
// swapped latitude and longitude shows.
const std::vector<TrackPoint> kTrack{
    At(0, -33.45, -70.68, 570.5, true), At(1, -33.4500001, -70.6800002, 570.75, false),
    At(2, -33.4500002, -70.6800004, 571, false), At(9, -33.46, -70.69, 560, true, false)};

TEST(GISExport, GeoJSONHasALineStringPerRunAndAPointPerPosition) {
  tervik::StringWriter w;
  ASSERT_FALSE(WriteGeoJSON(w, kTrack));
  const auto doc = nlohmann::json::parse(w.text);
  EXPECT_EQ(doc["type"], "FeatureCollection");
  const auto& features = doc["features"];
  ASSERT_EQ(features.size(), 5u);  // a lone point makes no LineString
  EXPECT_EQ(features[0]["geometry"]["type"], "LineString");
  EXPECT_EQ(features[0]["geometry"]["coordinates"][1],
            nlohmann::json::array({-70.6800002, -33.4500001, 570.75}));
  EXPECT_EQ(features[0]["properties"]["points"], 3);
  EXPECT_EQ(features[0]["properties"]["start_utc"], "2024-06-09T12:00:00.5Z");
  EXPECT_EQ(features[4]["geometry"]["type"], "Point");
  EXPECT_EQ(features[4]["geometry"]["coordinates"], nlohmann::json::array({-70.69, -33.46, 560}));
  EXPECT_EQ(features[4]["properties"]["run"], 2);
  EXPECT_EQ(features[4]["properties"]["quality"], 4);
  EXPECT_TRUE(features[4]["properties"]["utc"].is_null());
}

TEST(GISExport, KMLAndGPXFollowTheRuns) {
  tervik::StringWriter kml;
  ASSERT_FALSE(WriteKML(kml, kTrack, "run <1> & co"));
  EXPECT_THAT(kml.text, HasSubstr("<name>run &lt;1&gt; &amp; co</name>"));
  EXPECT_THAT(kml.text, HasSubstr("<coordinates>\n-70.680000000,-33.450000000,570.5000\n"
                                  "-70.680000200,-33.450000100,570.7500\n"));
  EXPECT_THAT(kml.text, HasSubstr("<name>Run 2</name>\n<Point>"));  // no time span without dates
  EXPECT_THAT(kml.text, HasSubstr("<TimeSpan><begin>2024-06-09T12:00:00.5Z</begin>"));

  tervik::StringWriter gpx;
  ASSERT_FALSE(WriteGPX(gpx, kTrack, "t"));
  EXPECT_THAT(gpx.text,
              HasSubstr("<trkseg>\n<trkpt lat=\"-33.450000000\" lon=\"-70.680000000\"><ele>570.5000"
                        "</ele><time>2024-06-09T12:00:00.5Z</time><type>quality 4</type></trkpt>"));
  EXPECT_THAT(gpx.text, HasSubstr("</trkseg>\n<trkseg>\n<trkpt lat=\"-33.460000000\" "
                                  "lon=\"-70.690000000\"><ele>560.0000</ele><type>"));
}

TEST(GISExport, RunsBreakAtUnselectedRecordsAndGaps) {
  std::vector<source::PositionRecord> rows{Record(0, 0, 0, 0), Record(1, 1, 0, 0),
                                           Invalid(2),         Record(3, 0, 1, 0),
                                           Record(4, 0, 1, 0), Record(9, 0, 0, 1)};
  Options options = DefaultOptions();
  options.End = 10;
  auto result = Positions(rows, options);
  ASSERT_TRUE(result) << result.error().Text();
  std::vector<bool> breaks;
  for (const TrackPoint& p : TrackPoints(*result)) breaks.push_back(p.BreakBefore);
  EXPECT_EQ(breaks, (std::vector<bool>{true, false, true, false, true}));
}

}  // namespace
}  // namespace korvex::analysis
