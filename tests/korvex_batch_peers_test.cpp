// The map exports of korvex-batch read back by the programs GIS and GPS users open them with:
// gpsbabel reads our GPX and KML with every point in place, GDAL's ogr2ogr reads our GeoJSON
// without a warning and with every feature.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/analysis/dataset_records.h"
#include "internal/analysis/file_analysis.h"
#include "tests/batch_program.h"

namespace korvex {
namespace {

using testing::ReadFile;
using testing::RunKorvexBatch;
using testing::RunProgram;
using testing::TempDir;
using testing::TestData;

constexpr const char* kLog = "nmea/gpsd_nmea-rtk.log";

// The track the exports must hold: the window's analysis of the whole file.
std::vector<analysis::TrackPoint> expectedTrack(const source::Dataset& d) {
  auto analysed = analysis::AnalyzeFile(d, {});
  EXPECT_TRUE(analysed) << analysed.error().Text();
  return analysed ? analysis::TrackPoints(analysed->Statistics)
                  : std::vector<analysis::TrackPoint>{};
}

// The latitude and longitude of every track and way point of a GPX file, in file order.
std::vector<std::pair<double, double>> gpxPoints(const std::string& gpx) {
  static const std::regex point("<(?:trkpt|wpt) lat=\"([-0-9.]+)\" lon=\"([-0-9.]+)\"");
  std::vector<std::pair<double, double>> out;
  for (auto it = std::sregex_iterator(gpx.begin(), gpx.end(), point); it != std::sregex_iterator();
       ++it) {
    out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  return out;
}

TEST(KorvexBatchPeers, GpsbabelReadsEveryPointOfOurGPXAndKML) {
  TempDir dir;
  auto loaded = source::LoadDataset({}, TestData(kLog).string(), {});
  ASSERT_TRUE(loaded) << loaded.error().Text();
  const auto track = expectedTrack(*loaded);
  ASSERT_GT(track.size(), 20u);
  for (const std::string format : {"gpx", "kml"}) {
    SCOPED_TRACE(format);
    const std::string ours = dir.File("track." + format);
    const auto exported =
        RunKorvexBatch({"analyze", TestData(kLog).string(), "--export", format, "-o", ours});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // gpsbabel writes GPX with nine decimals; KML lone points come back as way points, first.
    const std::string back = dir.File(format + ".back.gpx");
    const auto read = RunProgram("gpsbabel", {"-i", format, "-f", ours, "-o", "gpx", "-F", back});
    ASSERT_EQ(read.status, 0) << read.err;
    auto points = gpxPoints(ReadFile(back));
    ASSERT_EQ(points.size(), track.size());
    std::vector<std::pair<double, double>> expected;
    for (const auto& p : track) expected.emplace_back(p.Lat, p.Lon);
    std::sort(points.begin(), points.end());
    std::sort(expected.begin(), expected.end());
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i].first, expected[i].first, 1e-7) << i;
      EXPECT_NEAR(points[i].second, expected[i].second, 1e-7) << i;
    }
  }
}

TEST(KorvexBatchPeers, Ogr2ogrReadsOurGeoJSONWithoutWarnings) {
  TempDir dir;
  const std::string ours = dir.File("track.geojson");
  const auto exported =
      RunKorvexBatch({"analyze", TestData(kLog).string(), "--export", "geojson", "-o", ours});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const auto features = nlohmann::json::parse(ReadFile(ours))["features"].size();

  const std::string back = dir.File("back.geojson");
  const auto read = RunProgram("ogr2ogr", {"-f", "GeoJSON", back, ours});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.err, "");
  const auto copied = nlohmann::json::parse(ReadFile(back));
  EXPECT_EQ(copied["features"].size(), features);
  const auto info = RunProgram("ogrinfo", {"-ro", "-so", "-al", ours});
  EXPECT_EQ(info.err, "");
  EXPECT_NE(info.out.find("Feature Count: " + std::to_string(features)), std::string::npos)
      << info.out;
}

}  // namespace
}  // namespace korvex
