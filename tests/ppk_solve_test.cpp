// Whole PPK solves with Debian's RTKLIB tools on real recordings, from the raw files to the
// published solution, checked against independent references.
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "internal/model/origin.h"
#include "internal/ppk/solution_file.h"
#include "internal/rtcm/station.h"
#include "internal/source/dataset.h"
#include "tervik/protocol/rtcm/parser.h"
#include "tests/ppk_project.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using korvex::testing::PPKProject;
using korvex::testing::ReadFile;
using korvex::testing::TestData;

// Loads a .pos file with ellipsoidal heights. A failed load is recorded as a test failure and
// yields an empty Dataset.
source::Dataset loadSolution(const std::string& path) {
  source::DatasetOptions options;
  options.POSHeight = "ellipsoidal";
  auto loaded = source::LoadDataset({}, path, options);
  EXPECT_TRUE(loaded) << path << ": " << (loaded ? "" : loaded.error().Text());
  return loaded ? std::move(*loaded) : source::Dataset{};
}

// The records of a solution with their E/N/U around the solution's own reference (base) position.
std::map<std::int64_t, model::Point> baselines(const source::Dataset& d,
                                               const model::Origin& origin) {
  // Keys each RTKLIB LLH record by its epoch in Unix nanoseconds so two solutions can be matched
  // epoch by epoch. A later record with the same epoch replaces the earlier one.
  std::map<std::int64_t, model::Point> out;
  for (const auto& r : d.Positions.at("RTKLIB LLH")) {
    model::Point p = origin.Project(r.Position.Lat, r.Position.Lon,
                                    r.Position.H, 0, r.SolutionCode);
    out[r.Epoch.UnixNano()] = p;
  }
  return out;
}

// The reference position stored in the solution file, read from three text fields as latitude,
// longitude and height.
model::Origin referenceOrigin(const source::Dataset& d) {
  return model::NewOrigin(std::stod(d.POSReferenceLLH[0]), std::stod(d.POSReferenceLLH[1]),
                          std::stod(d.POSReferenceLLH[2]));
}

// Reads the first three whitespace-separated numbers of a testdata file; any that are missing stay
// 0.
std::array<double, 3> readLLH(const std::string& testdata) {
  std::istringstream in(ReadFile(TestData(testdata)));
  std::array<double, 3> v{};
  in >> v[0] >> v[1] >> v[2];
  return v;
}

// Imports the static recording with its base observations and navigation and solves it. It then
// compares the result with the reference solution and the surveyed positions, and solves a second
// time.
TEST(PPKSolve, StaticRoverAgreesWithTheReferenceSolutionAndASecondRunAddsOne) {
  PPKProject project;
  const std::string rover =
      project.ImportRover(project.Copy("rinex/matrtklib_static/rover.obs", "rover_240624.obs"));
  ASSERT_FALSE(rover.empty());
  ASSERT_FALSE(
      project.ImportBase(rover, project.Copy("rinex/matrtklib_static/base.obs", "base.obs")));
  ASSERT_FALSE(
      project.ImportBase(rover, project.Copy("rinex/matrtklib_static/base.nav", "base.nav")));
  EXPECT_TRUE(project.Reported("Imported base-observation: base.obs"));
  EXPECT_TRUE(project.Reported("Imported base-navigation: base.nav"));

  ppk::Progress progress;
  tervik::Error err = project.Process(rover, progress);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(progress.Snapshot(), (ppk::Progress::View{true, 100, 100, true, true}));
  EXPECT_TRUE(project.Reported("Preparing Rover and Base RINEX: rover_240624.obs / base.obs"));
  EXPECT_TRUE(project.Reported("Prepared 3 RINEX files in 240624/rinex."));
  EXPECT_TRUE(project.Reported("Broadcast NAV (manual): base_nav_base.nav"));
  // The last reported line is the solution summary: it begins with the FIX count and ends with the
  // saved path.
  const std::string& summary = project.lines.back();
  EXPECT_TRUE(summary.starts_with("FIX ") &&
              summary.ends_with(" | Other 0 | Saved 240624/solutions/rov_rover_240624.pos"))
      << summary;
  EXPECT_EQ(project.Files("240624/solutions"), std::vector<std::string>{"rov_rover_240624.pos"});
  EXPECT_TRUE(project.Leftovers().empty());

  const std::string first = (project.root() / "240624/solutions/rov_rover_240624.pos").string();
  const std::string firstBytes = ReadFile(first);
  // The saved file begins with CRLF header lines naming the rover's raw file and the source of the
  // base position.
  EXPECT_TRUE(firstBytes.starts_with(
      "% rover raw: rover_240624.obs\r\n% base source: base RINEX APPROX POSITION XYZ\r\n"));
  EXPECT_NE(firstBytes.find("% inp file  : rinex/rov_rover_240624.obs\r\n"), std::string::npos);

  // Fixed epochs against RTKLIB's own reference solution (solved with the surveyed base
  // position): the baselines, each around its own base, agree.
  const source::Dataset ours = loadSolution(first);
  const source::Dataset reference =
      loadSolution(TestData("rinex/matrtklib_static/rover_rtk.pos").string());
  // Each solution is projected around its own recorded reference position, so the two are compared
  // as baselines even though their base positions differ.
  const auto solved = baselines(ours, referenceOrigin(ours));
  const auto expected = baselines(reference, referenceOrigin(reference));
  // One epoch in a hundred may stray: the solver marks the odd epoch fixed with a centimetre
  // of error (and says so in its standard deviations).
  int compared = 0;
  std::vector<std::string> outliers;
  double worst[3] = {0, 0, 0};  // of the agreeing epochs
  for (const auto& [when, p] : solved) {
    auto ref = expected.find(when);
    // Only epochs fixed (quality 1) in both solutions are compared.
    if (p.Quality != 1 || ref == expected.end() || ref->second.Quality != 1) continue;
    ++compared;
    const double d[3] = {p.E - ref->second.E, p.N - ref->second.N, p.U - ref->second.U};
    // A difference of 1 cm or more on any axis makes the epoch an outlier and keeps it out of the
    // worst values.
    if (std::abs(d[0]) >= 0.01 || std::abs(d[1]) >= 0.01 || std::abs(d[2]) >= 0.01) {
      outliers.push_back(
          fmt::format("{} {:.1f} {:.1f} {:.1f} mm",
                      tervik::FormatRFC3339Nano(tervik::Time::FromUnixNano(when), true), d[0] * 1e3,
                      d[1] * 1e3, d[2] * 1e3));
      continue;
    }
    for (int i = 0; i < 3; ++i) worst[i] = std::max(worst[i], std::abs(d[i]));
  }
  EXPECT_GT(compared, 200);
  // The limit uses integer division: 301 compared epochs allow at most 3 outliers, 250 allow at
  // most 2.
  EXPECT_LE(outliers.size(), std::size_t(compared / 100))
      << fmt::format("{}", fmt::join(outliers, "; "));
  RecordProperty("fixed_epochs_compared", compared);
  RecordProperty("worst_enu_mm", fmt::format("{:.1f} {:.1f} {:.1f}", worst[0] * 1e3, worst[1] * 1e3,
                                             worst[2] * 1e3));
  RecordProperty("outliers", fmt::format("{}", fmt::join(outliers, "; ")));

  // The mean baseline against the surveyed positions of rover and base.
  const auto base = readLLH("rinex/matrtklib_static/base_position.txt");
  const auto truth = readLLH("rinex/matrtklib_static/rover_position.txt");
  // Projecting the surveyed rover position around the surveyed base gives the true baseline in
  // E/N/U.
  const model::Point surveyed =
      model::NewOrigin(base[0], base[1], base[2]).Project(truth[0], truth[1], truth[2], 0, 0);
  // The mean covers every solved epoch, fixed or not, and divides each term by the count as it is
  // added.
  double mean[3] = {0, 0, 0};
  for (const auto& [when, p] : solved) {
    mean[0] += p.E / double(solved.size());
    mean[1] += p.N / double(solved.size());
    mean[2] += p.U / double(solved.size());
  }
  EXPECT_LT(std::abs(mean[0] - surveyed.E), 0.01);
  EXPECT_LT(std::abs(mean[1] - surveyed.N), 0.01);
  EXPECT_LT(std::abs(mean[2] - surveyed.U), 0.01);
  RecordProperty("baseline_difference_mm",
                 fmt::format("{:.1f} {:.1f} {:.1f}", (mean[0] - surveyed.E) * 1e3,
                             (mean[1] - surveyed.N) * 1e3, (mean[2] - surveyed.U) * 1e3));

  // A second run: the next numbered solution, the first untouched, the newest found.
  project.lines.clear();
  // The second run reuses the progress object and saves under a -02 suffix, which
  // latestRoverSolution then reports as the newest. The first file must stay unchanged.
  ASSERT_FALSE(project.Process(rover, progress));
  EXPECT_EQ(project.Files("240624/solutions"),
            (std::vector<std::string>{"rov_rover_240624-02.pos", "rov_rover_240624.pos"}));
  EXPECT_EQ(ReadFile(first), firstBytes);
  EXPECT_EQ(ppk::latestRoverSolution(rover).value_or(""),
            (project.root() / "240624/solutions/rov_rover_240624-02.pos").string());
  EXPECT_TRUE(project.Leftovers().empty());
}

// The station's antenna reference point from its first 1006 message.
rtcm::StationCoordinatesAlt stationARP(const std::string& capture) {
  const std::string bytes = ReadFile(TestData(capture));
  tervik::rtcm::Parser parser;
  std::optional<rtcm::StationCoordinatesAlt> found;
  parser.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
              [&](tervik::rtcm::FeedResult&& fed) {
                if (!found && fed.message && fed.message->Type == 1006) {
                  auto arp = rtcm::decodeStationCoordinatesAlt(*fed.message);
                  if (arp) found = *arp;
                }
              });
  EXPECT_TRUE(found);
  return found.value_or(rtcm::StationCoordinatesAlt{});
}

TEST(PPKSolve, ZeroBaselineRecordingSitsOnItsReferencePointAcrossTheWeekRollover) {
  // The name's time run is local time; in UTC it is the recording's own start.
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // TZ is set to UTC beforehand, so the date read from the file name matches the recording's UTC
  // date.
  PPKProject project;
  const std::string capture =
      project.Copy("rtcm3/swift_week-rollover-STR24.rtcm3", "STR24_180714235000.rtcm3");
  const std::string rover = project.ImportRover(capture);
  ASSERT_EQ(rover, (project.root() / "180714/raw/STR24_180714235000.rtcm3").string());
  // The same capture serves as rover and base, so the solution should sit on the station's own
  // antenna reference point.
  ASSERT_FALSE(project.ImportBase(rover, capture));
  ppk::Progress progress;
  tervik::Error err = project.Process(rover, progress);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(project.Reported("Prepared 4 RINEX files in 180714/rinex."));
  EXPECT_TRUE(
      project.Reported("Broadcast NAV (Base RTCM3 conversion): base_STR24_180714235000.nav"));
  EXPECT_TRUE(project.Leftovers().empty());

  const rtcm::StationCoordinatesAlt arp = stationARP("rtcm3/swift_week-rollover-STR24.rtcm3");
  const model::Origin origin = model::NewOrigin(arp.Lat, arp.Lon, arp.Alt);
  const source::Dataset solution =
      loadSolution((project.root() / "180714/solutions/rov_STR24_180714235000.pos").string());
  const auto& records = solution.Positions.at("RTKLIB LLH");
  ASSERT_GT(records.size(), 1000u);
  const tervik::Time rollover =
      tervik::Time::Date(2018, 7, 15, 0, 0, 0, 0);  // GPS week 2009 -> 2010
  // The GPS week change must fall between the first and the last record.
  EXPECT_TRUE(records.front().Epoch.Before(rollover));
  EXPECT_TRUE(records.back().Epoch.After(rollover));
  // horizontal keeps the largest horizontal distance of any record from the reference point. The
  // means average E, N and U over all records.
  double horizontal = 0, mean[3] = {0, 0, 0};
  for (const auto& r : records) {
    const model::Point p =
        origin.Project(r.Position.Lat, r.Position.Lon, r.Position.H, 0, 0);
    horizontal = std::max(horizontal, std::hypot(p.E, p.N));
    mean[0] += p.E / double(records.size());
    mean[1] += p.N / double(records.size());
    mean[2] += p.U / double(records.size());
  }
  // Identical observations leave the solver nothing to fix its ambiguities on, so it stays with
  // a float solution: on the point horizontally, a few millimetres low.
  EXPECT_LT(horizontal, 0.001);
  // The horizontal check bounds every record, but the vertical one bounds only the mean.
  EXPECT_LT(std::abs(mean[2]), 0.005);
  RecordProperty("worst_horizontal_mm", fmt::format("{:.2f}", horizontal * 1e3));
  RecordProperty("mean_enu_mm",
                 fmt::format("{:.2f} {:.2f} {:.2f}", mean[0] * 1e3, mean[1] * 1e3, mean[2] * 1e3));
}

}  // namespace
}  // namespace korvex
