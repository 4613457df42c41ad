// korvex-batch as users run it, on the real captures: its analysis is the window's (the same
// summary and export bytes as the window's library calls give), its rate table agrees with an
// independent count of the frames, and its exit statuses and output files follow its rules.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/analysis/convergence.h"
#include "internal/analysis/csv_export.h"
#include "internal/analysis/dataset_records.h"
#include "internal/analysis/summary.h"
#include "internal/analysis/trajectory.h"
#include "internal/source/dataset.h"
#include "tervik/base/string_writer.h"
#include "tests/batch_program.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunKorvexBatch;
using testing::TempDir;
using testing::TestData;

source::Dataset load(const std::string& path) {
  source::DatasetOptions options;
  options.POSHeight = "ellipsoidal";
  auto loaded = source::LoadDataset({}, path, options);
  EXPECT_TRUE(loaded) << path << ": " << (loaded ? "" : loaded.error().Text());
  return loaded ? std::move(*loaded) : source::Dataset{};
}

std::string firstOf(const std::vector<std::string>& keys) {
  return keys.empty() ? std::string() : keys.front();
}

// What the analysis window exports for a freshly opened file, built from the library calls it
// makes: the first stream and signal over the whole file, the summary with its trajectory
// settings, convergence events and the two definitions it adds.
struct WindowRoute {
  analysis::Result result;
  std::string summary;
  std::string positions;
};

WindowRoute windowRoute(const source::Dataset& d, const analysis::Options& options,
                        const source::Dataset* reference) {
  analysis::Advanced advanced = analysis::DefaultAdvanced();
  WindowRoute route;
  const auto rows = analysis::SourceRecords(d, firstOf(d.Sources()));
  if (reference != nullptr) {
    advanced.ReferenceFile = 1;
    advanced.UTC = false;  // GPST solutions carry no UTC: matched on their own timelines
    advanced.ReferenceSource = firstOf(reference->Sources());
    auto compared = analysis::DynamicPositions(
        rows, analysis::SourceRecords(*reference, advanced.ReferenceSource), options, advanced);
    EXPECT_TRUE(compared) << compared.error().Text();
    if (compared) route.result = std::move(*compared);
  } else {
    auto computed = analysis::Positions(rows, options);
    EXPECT_TRUE(computed) << computed.error().Text();
    if (computed) route.result = std::move(*computed);
  }
  analysis::Summary s = analysis::NewSummary(d, route.result, firstOf(d.SignalKeys()),
                                             analysis::BuildInfo{KORVEX_BATCH_VERSION, "", false});
  s.Advanced = advanced;
  s.ConvergenceEvents = analysis::Convergence(route.result, advanced);
  if (reference != nullptr) {
    s.ReferencePath = reference->Path;
    s.ReferenceSHA256 = reference->SHA256;
  }
  s.Definitions["trajectory"] = std::string(analysis::kTrajectoryDefinition);
  s.Definitions["convergence"] = std::string(analysis::kConvergenceDefinition);
  tervik::StringWriter summary, positions;
  EXPECT_FALSE(analysis::WriteSummary(summary, s));
  EXPECT_FALSE(analysis::WritePositions(positions, d, route.result));
  route.summary = summary.text;
  route.positions = positions.text;
  return route;
}

TEST(KorvexBatch, AnalyzeWritesWhatTheWindowExports) {
  struct Case {
    std::string file;
    std::string reference;  // empty, a point, or a file of testdata
  };
  const std::vector<Case> cases{
      {"nmea/gpsd_nmea-rtk.log", ""},
      {"nmea/gpsd_ublox-zed-f9p-nmea.log", "-36.8485,174.7633,45.5"},
      {"pos/matrtklib_kinematic_rover_1Hz_rtk.pos", "pos/matrtklib_kinematic_reference_1Hz.pos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = TestData(c.file).string();
    const source::Dataset d = load(path);
    analysis::Options options = analysis::DefaultOptions();
    options.End = d.Duration;
    std::vector<std::string> args{"analyze", path, "--ellipsoidal"};
    std::optional<source::Dataset> reference;
    if (c.reference.find(',') != std::string::npos) {
      options.Reference = "truth";
      options.Lat = -36.8485, options.Lon = 174.7633, options.Height = 45.5;
      args.insert(args.end(), {"--reference", c.reference});
    } else if (!c.reference.empty()) {
      reference = load(TestData(c.reference).string());
      args.insert(args.end(), {"--reference", TestData(c.reference).string(), "--relative"});
    }
    const WindowRoute window = windowRoute(d, options, reference ? &*reference : nullptr);
    ASSERT_GT(window.result.Selected, 0);

    const auto summary = RunKorvexBatch(args);
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.err, "");
    EXPECT_EQ(summary.out, window.summary);
    args.insert(args.end(), {"--export", "csv"});
    const auto csv = RunKorvexBatch(args);
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, window.positions);
  }
}

// The RTCM 3 frames of a capture counted on their own: the preamble, the 10-bit length and a
// valid CRC-24Q, by message number.
std::map<std::string, std::int64_t> countRTCMFrames(const std::string& bytes) {
  auto crc24q = [](const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
      crc ^= static_cast<std::uint32_t>(p[i]) << 16;
      for (int b = 0; b < 8; ++b) {
        crc <<= 1;
        if (crc & 0x1000000) crc ^= 0x1864CFB;
      }
    }
    return crc & 0xFFFFFF;
  };
  std::map<std::string, std::int64_t> counts;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t i = 0; i + 6 <= bytes.size();) {
    const std::size_t length = ((data[i + 1] & 0x03) << 8) | data[i + 2];
    if (data[i] != 0xD3 || i + length + 6 > bytes.size() ||
        crc24q(data + i, length + 3) !=
            (static_cast<std::uint32_t>(data[i + length + 3]) << 16 |
             static_cast<std::uint32_t>(data[i + length + 4]) << 8 | data[i + length + 5])) {
      ++i;
      continue;
    }
    ++counts[std::to_string((data[i + 3] << 4) | (data[i + 4] >> 4))];
    i += length + 6;
  }
  return counts;
}

// The checksummed sentences of an NMEA log counted line by line, by address field.
std::map<std::string, std::int64_t> countSentences(const std::string& log) {
  std::map<std::string, std::int64_t> counts;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const std::size_t star = line.rfind('*');
    if (line.size() < 7 || line[0] != '$' || star == std::string::npos || star + 3 != line.size()) {
      continue;
    }
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
    if (std::stoul(line.substr(star + 1), nullptr, 16) != sum) continue;
    ++counts[line.substr(1, line.find(',') - 1)];
  }
  return counts;
}

TEST(KorvexBatch, RatesAgreeWithAnIndependentCount) {
  struct Case {
    std::string file;
    std::map<std::string, std::int64_t> counts;
    std::string regular;  // a type sent every second without a gap over the file's span
    double span;          // its first to last message, seconds, from the capture's own times
  };
  const std::vector<Case> cases{
      // 1 Hz, GPST 23:50:10 to 00:09:02 across the week rollover.
      {"rtcm3/swift_week-rollover-STR24.rtcm3",
       countRTCMFrames(ReadFile(TestData("rtcm3/swift_week-rollover-STR24.rtcm3"))), "1074", 1132},
      // 1 Hz, UTC 00:39:56 to 00:40:24.
      {"nmea/gpsd_ublox-zed-f9p-nmea.log",
       countSentences(ReadFile(TestData("nmea/gpsd_ublox-zed-f9p-nmea.log"))), "GNGGA", 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto run = RunKorvexBatch({"rates", TestData(c.file).string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto report = nlohmann::json::parse(run.out);
    std::map<std::string, std::int64_t> counted;
    for (const auto& t : report["Types"]) {
      counted[t["Message"].get<std::string>()] = t["Count"].get<std::int64_t>();
      if (t["Message"] != c.regular) continue;
      EXPECT_DOUBLE_EQ(t["ExpectedInterval"].get<double>(), 1);
      EXPECT_NEAR(t["Last"].get<double>() - t["First"].get<double>(), c.span, 1e-6);
      EXPECT_NEAR(t["MeanRate"].get<double>(),
                  static_cast<double>(c.counts.at(c.regular) - 1) / c.span, 1e-9);
      EXPECT_NEAR(t["LongestGap"].get<double>(), 1, 1e-6);
      EXPECT_TRUE(t["Gaps"].empty());
    }
    EXPECT_EQ(counted, c.counts);
  }
}

TEST(KorvexBatch, ExitStatusesAndOutputFiles) {
  TempDir dir;
  const std::string log = TestData("nmea/gpsd_hemi.log").string();
  const auto alone = RunKorvexBatch({"scan", log});
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.err, "");
  EXPECT_EQ(RunKorvexBatch({"scan", log}).out, alone.out);  // deterministic

  // Progress only when asked, as JSON lines on standard error; the report stays the same.
  const auto progress = RunKorvexBatch({"scan", "--progress", log});
  EXPECT_EQ(progress.out, alone.out);
  std::istringstream lines(progress.err);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(nlohmann::json::parse(line).contains("Stage")) << line;
  }
  EXPECT_EQ(count, 3);

  const auto usage = RunKorvexBatch({"scan"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.err.rfind("one input file required\n", 0), 0u);

  const auto missing = RunKorvexBatch({"rates", dir.File("none.log")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("no such file or directory"), std::string::npos) << missing.err;
  const auto rinex = RunKorvexBatch({"scan", TestData("rinex/matrtklib_static/base.nav")});
  EXPECT_EQ(rinex.status, 1);
  EXPECT_NE(rinex.err.find("no GNSS frames found"), std::string::npos) << rinex.err;

  // An existing output is kept unless --force; an input is never an output.
  const std::string out = dir.Write("scan.json", "earlier");
  const auto kept = RunKorvexBatch({"scan", log, "-o", out});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(ReadFile(out), "earlier");
  const auto replaced = RunKorvexBatch({"scan", log, "-o", out, "--force"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(replaced.out, "");
  EXPECT_EQ(ReadFile(out), alone.out);
  const std::string copy = dir.Write("copy.log", ReadFile(log));
  const auto overInput = RunKorvexBatch({"scan", copy, "-o", copy, "--force"});
  EXPECT_EQ(overInput.status, 1);
  EXPECT_EQ(ReadFile(copy), ReadFile(log));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

  // A file without positions has no track to export and fails without leaving a file.
  const auto noTrack = RunKorvexBatch({"analyze", TestData("rtcm3/pyrtcm_NTRIP-USCL00CHL0.log"),
                                       "--export", "gpx", "-o", dir.File("t.gpx")});
  EXPECT_EQ(noTrack.status, 1);
  EXPECT_NE(noTrack.err.find("no positions to export"), std::string::npos) << noTrack.err;
  EXPECT_FALSE(fs::exists(dir.File("t.gpx")));
}

}  // namespace
}  // namespace korvex
