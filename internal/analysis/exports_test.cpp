#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/analysis/csv_export.h"
#include "internal/analysis/export_file.h"
#include "internal/analysis/summary.h"
#include "internal/analysis/test_tracks.h"
#include "tervik/base/strconv.h"
#include "tervik/base/string_writer.h"
#include "tests/support/temp_dir.h"

namespace korvex::analysis {
namespace {

namespace fs = std::filesystem;
using testing::Record;

std::vector<std::vector<std::string>> CSVLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, ',');) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    lines.push_back(fields);
  }
  return lines;
}

source::Dataset Track() {
  source::Dataset d;
  d.Path = "/data/run <a&b>.log";
  d.SHA256 = "ab12";
  d.TimeDomain = "NMEA:GN";
  d.Warnings = {"w1"};
  auto& rows = d.Positions["NMEA / GN"];
  rows = {Record(0, 0, 0, 0), Record(1, 1, 0, 0), Record(2, 0.1, 0, 0)};
  rows[1].UTC = tervik::Time::Date(2024, 5, 6, 7, 8, 9, 250000000);
  source::SignalRecord s;
  s.Elapsed = 1;
  s.Signal.CNR = 41;
  s.Signal.Valid = true;
  s.Signal.Elevation = 33;
  s.Signal.Azimuth = 270;
  s.Signal.SkyValid = true;
  d.Signals["NMEA / GP / 05 / GSV 1"] =
      source::SignalSeries::FromRecords(std::vector<source::SignalRecord>{s});
  return d;
}

TEST(Summary, WritesStatisticsAndDefinitions) {
  source::Dataset d = Track();
  Options o = DefaultOptions();
  o.End = 2;
  auto result = Positions(d.Positions.at("NMEA / GN"), o);
  ASSERT_TRUE(result);
  Summary s = NewSummary(d, *result, "NMEA / GP / 05 / GSV 1");
  tervik::StringWriter out;
  ASSERT_FALSE(WriteSummary(out, s));
  EXPECT_THAT(out.text, ::testing::HasSubstr("\"DatasetPath\": \"/data/run \\u003ca\\u0026b\\u003e.log\""));
  auto j = nlohmann::ordered_json::parse(out.text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_THAT(keys, ::testing::ElementsAre("Version", "Build", "DatasetPath", "SHA256", "TimeDomain",
                                           "Warnings", "Statistics", "SignalKey",
                                           "SignalStatistics", "Definitions"));
  EXPECT_EQ(j["Version"], "Korvex-analysis-1");
  EXPECT_EQ(j["Build"], "unknown");
  EXPECT_TRUE(j["Statistics"]["HorizontalExceedFraction"].is_null());
  EXPECT_FALSE(j["Statistics"].contains("Points"));
  EXPECT_EQ(j["Statistics"]["QualityCounts"]["4"], 3);
  EXPECT_EQ(j["SignalStatistics"]["Total"], 1);
  EXPECT_EQ(j["Definitions"].size(), 9u);

  s.ConvergenceEvents.push_back({"converged", 0, 2, 2});
  s.Advanced = DefaultAdvanced();
  out.text.clear();
  ASSERT_FALSE(WriteSummary(out, s));
  j = nlohmann::ordered_json::parse(out.text);
  EXPECT_EQ(j.begin().key(), "Advanced");
  EXPECT_EQ(j["ConvergenceEvents"][0]["Kind"], "converged");

  EXPECT_EQ(BuildText({"1.4.0", "a1b2c3", true}), "1.4.0 a1b2c3 modified");
  EXPECT_EQ(BuildText({"1.4.0", "", false}), "1.4.0");
}

TEST(CSV, FieldsAndFloats) {
  EXPECT_EQ(detail::csvFloat(0.1), "0.10000000000000001");
  EXPECT_EQ(detail::csvFloat(1e-7), "9.9999999999999995e-08");
  EXPECT_EQ(detail::csvFloat(2), "2");
  EXPECT_EQ(detail::csvField("plain"), "plain");
  EXPECT_EQ(detail::csvField("a,b"), "\"a,b\"");
  EXPECT_EQ(detail::csvField("say \"x\""), "\"say \"\"x\"\"\"");
  EXPECT_EQ(detail::csvField(" lead"), "\" lead\"");
  EXPECT_EQ(detail::csvField("two\nlines"), "\"two\nlines\"");
}

TEST(CSV, PositionsOfATrajectoryComparison) {
  source::Dataset d = Track();
  std::vector<source::PositionRecord> reference{Record(0, 0, 1, 0), Record(1, 0, 2, 0),
                                                Record(2, 0, 3, 0)};
  Advanced a = DefaultAdvanced();
  a.UTC = false;
  Options o = DefaultOptions();
  o.End = 2;
  auto result = DynamicPositions(d.Positions.at("NMEA / GN"), reference, o, a);
  ASSERT_TRUE(result);
  tervik::StringWriter out;
  ASSERT_FALSE(WritePositions(out, d, *result));
  auto lines = CSVLines(out.text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0][0], "version");
  EXPECT_EQ(lines[0].size(), 16u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 16u);
    EXPECT_EQ(lines[i][12], "trajectory");
    // Every number reads back to exactly what was analysed.
    EXPECT_EQ(*tervik::ParseFloat(lines[i][13]), result->References[i - 1][0]);
    EXPECT_EQ(*tervik::ParseFloat(lines[i][10]), result->Points[i - 1].N);
  }
  EXPECT_NE(lines[1][13], lines[2][13]);
  EXPECT_EQ(lines[1][4], "");
  EXPECT_EQ(lines[2][4], "2024-05-06T07:08:09.25Z");

  Result broken = *result;
  broken.Points.pop_back();
  EXPECT_EQ(WritePositions(out, d, broken).Text(), "statistics and dataset selection differ");
}

TEST(CSV, SignalsInsideTheInterval) {
  source::Dataset d = Track();
  Options o = DefaultOptions();
  o.End = 2;
  tervik::StringWriter out;
  ASSERT_FALSE(WriteSignals(out, d, "NMEA / GP / 05 / GSV 1", o));
  EXPECT_EQ(out.text,
            "version,sha256,signal,elapsed_s,cn0_dbhz,valid,elevation_deg,azimuth_deg,direction_valid\n"
            "Korvex-analysis-1,ab12,NMEA / GP / 05 / GSV 1,1,41,true,33,270,true\n");
  o.Start = 1.5;
  out.text.clear();
  ASSERT_FALSE(WriteSignals(out, d, "NMEA / GP / 05 / GSV 1", o));
  EXPECT_EQ(CSVLines(out.text).size(), 1u);
}

TEST(ExportFile, AppearsOnlyComplete) {
  korvex::testing::TempDir dir;
  const std::string target = dir.File("summary.json");
  ASSERT_FALSE(ExportFile(target, [](tervik::Writer& w) {
    const std::string text = "first\n";
    return w.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}).err;
  }));
  tervik::Error failed = ExportFile(target, [](tervik::Writer&) {
    return tervik::Error::New("disk on fire");
  });
  EXPECT_EQ(failed.Text(), "disk on fire");
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "first\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace korvex::analysis
