/*
 * Tests the CSV export of rover solutions: row text, status words and UTC stamps taken from .pos
 * text, the reference-position line, refusals for empty, untimed and cancelled input, and that a
 * failed export keeps the old target while a good one reports once and leaves no stray file. csvOf
 * is the shared path: it writes the .pos text into a temporary folder, loads it with
 * loadPositionRows and renders it, so each case is given as file text.
 */
#include "internal/ppk/solution_csv.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "internal/ppk/diagnostic.h"
#include "tervik/base/string_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::ppk {
namespace {

using korvex::testing::ReadFile;
using korvex::testing::TempDir;

// Records under this header come out 18 s earlier, e.g. 10:30:18.000 becomes 10:30:00Z, as GPST
// stamps are converted to UTC.
constexpr const char* kHeader =
    "% program   : RTKLIB ver.2.4.3\n"
    "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)\n";

std::string csvOf(const std::string& pos, tervik::Result<int>* rows = nullptr) {
  TempDir dir;
  auto loaded = loadPositionRows({}, dir.Write("rov.pos", pos), true);
  EXPECT_TRUE(loaded) << loaded.error().Text();
  tervik::StringWriter out;
  auto n = writeRoverSolutionCSV({}, out, *loaded);
  if (rows != nullptr) *rows = n;
  // On failure the result becomes "error: " plus the diagnostic text, or the raw error text when
  // the error is no diagnostic, so every case compares one string.
  return n ? out.text : "error: " + ppkDiagnosticText(n.error()).value_or(n.error().Text());
}

TEST(RoverSolutionCSV, StatusWordsUTCStampsAndShortestCoordinates) {
  tervik::Result<int> rows = 0;
  const std::string csv = csvOf(std::string(kHeader) +
                                "2024/01/05 10:30:18.000   35.134699011  136.977575483   104.8619   1  42   0.0024\n"
                                "2024/01/05 10:30:19.500   35.1  -136.5   -4.25   2   7   0.0024\n"
                                "2024/01/05 10:30:20.000   35.2  136.6   100.0   4   9   0.0024\n"
                                "2024/01/05 10:30:21.250   35.3  136.7   101.5   5   6   0.0024\n"
                                "2024/01/05 10:30:22.000   35.4  136.8   102.5   6  11   0.0024\n",
                                &rows);
  // Numbers come out in their shortest form (100.0 as 100, 104.8619 kept), fractional seconds keep
  // only their digits (19.500 GPST gives 01.5Z), and qualities 1, 2 and 5 map to rtk_fixed,
  // rtk_float and single while 4 and 6 both give invalid.
  EXPECT_EQ(csv,
            "# remark:\n"
            "# reference pos: unavailable\n"
            "# pt,lat,lon,h,ns,status,timestamp (UTC)\n"
            "1,35.134699011,136.977575483,104.8619,42,rtk_fixed,2024-01-05T10:30:00Z\n"
            "2,35.1,-136.5,-4.25,7,rtk_float,2024-01-05T10:30:01.5Z\n"
            "3,35.2,136.6,100,9,invalid,2024-01-05T10:30:02Z\n"
            "4,35.3,136.7,101.5,6,single,2024-01-05T10:30:03.25Z\n"
            "5,35.4,136.8,102.5,11,invalid,2024-01-05T10:30:04Z\n");
  EXPECT_EQ(rows, 5);
}

TEST(RoverSolutionCSV, ReferencePositionAsWrittenAndRefusals) {
  // Only the first 71 characters are compared: the remark, the reference position joined by commas
  // with its height text as written (trailing zero kept), and the start of the header.
  EXPECT_EQ(csvOf("% ref pos   : 35.134707705  136.977577939   104.8530\n" + std::string(kHeader) +
                  "2024/01/05 10:30:18.000   35.1  136.5   4.25   1  42   0.0024\n")
                .substr(0, 71),
            "# remark:\n# reference pos: 35.134707705,136.977577939,104.8530\n# pt,lat");
  positionRows untimed;
  tervik::StringWriter empty;
  auto none = writeRoverSolutionCSV({}, empty, untimed);
  ASSERT_FALSE(none);
  EXPECT_EQ(ppkDiagnosticText(none.error()), "PPK result has no position records");

  // With a record present but no utc value in a UTC time domain, the timestamp check fails rather
  // than the record-count check.
  untimed.timeDomain = "UTC";
  untimed.rows.push_back({});
  tervik::StringWriter out;
  auto n = writeRoverSolutionCSV({}, out, untimed);
  ASSERT_FALSE(n);
  EXPECT_EQ(ppkDiagnosticText(n.error()), "PPK position has no UTC timestamp");

  // A cancelled context fails the write even once the record has a time stamp.
  auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
  cancel();
  untimed.rows.front().utc = tervik::Time::FromUnixNano(1);
  EXPECT_FALSE(writeRoverSolutionCSV(ctx, out, untimed));
}

TEST(RoverSolutionCSV, AFailedExportLeavesTheTargetAsItWas) {
  TempDir dir;
  const std::string target = dir.Write("out.csv", "earlier");
  std::vector<std::string> lines;
  const Report report = [&](std::string_view l) { lines.emplace_back(l); };

  // A header-only file and a file that was never written both fail while reading, before any
  // report line.
  for (const std::string& bad : {dir.Write("empty.pos", kHeader), dir.File("missing.pos")}) {
    tervik::Error err = exportRoverSolutionCSV({}, bad, target, report);
    ASSERT_TRUE(ppkDiagnosticText(err)) << err.Text();
    EXPECT_TRUE(ppkDiagnosticText(err)->starts_with("Read PPK result for CSV export failed"))
        << err.Text();
  }
  EXPECT_EQ(ReadFile(target), "earlier");
  EXPECT_TRUE(lines.empty());

  const std::string good = dir.Write(
      "good.pos", std::string(kHeader) + "2024/01/05 10:30:18.000   35.1  136.5   4.25   1  42   0\n");
  ASSERT_FALSE(exportRoverSolutionCSV({}, good, target, report));
  EXPECT_EQ(lines, std::vector<std::string>{"Exported 1 PPK points: out.csv"});
  // Only out.csv, empty.pos and good.pos remain: missing.pos was never written and no temporary
  // file is left after the export.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

}  // namespace
}  // namespace korvex::ppk
