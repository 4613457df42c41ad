/*
 * Tests the solution-file and solve helpers on small files in temporary folders: the copy and
 * check of rnx2rtkp output, the search for a rover's newest solution, GPST-to-UTC epochs across
 * leap seconds, the base position read from a RINEX header, the per-second epoch index, and
 * progress parsed from rnx2rtkp's console text. Observation files are built with obsFile3 from
 * epoch times and extra header lines, and headerLine places a value before its label.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/gps_time.h"
#include "internal/ppk/rinex_fixtures.h"
#include "internal/ppk/solution_file.h"
#include "internal/ppk/solve.h"
#include "internal/ppk/solver_progress.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;
using korvex::testing::ReadFile;
using korvex::testing::TempDir;
using testing::headerLine;
using testing::obsFile3;

// Makes a non-diagnostic error show up in the comparison instead of matching by chance.
std::string diagnosticOf(const tervik::Error& err) {
  return ppkDiagnosticText(err).value_or("not a diagnostic: " + err.Text());
}

// One record line with the given quality, satellite count and latitude text, ended by LF; the
// other fields stay fixed.
std::string record(int quality, int satellites = 12, std::string lat = "35.134700800") {
  return fmt::format("2024/06/24 08:20:00.000   {}  136.977571804   104.7224   {}  {}   0.0021\n",
                     lat, quality, satellites);
}

TEST(ValidatePPKPosition, NamesRoverAndBaseRenamesInputsAndCountsQualities) {
  TempDir dir;
  const std::string source = dir.Write("output.pos",
                                       "% program   : RTKLIB ver.2.4.3\n"
                                       "% inp file  : rover.obs\n"
                                       "% inp file  : broadcast-1.nav\n"
                                       "% inp file  : other.obs\n" +
                                           record(1) + record(2) + "\n" + record(5));
  // Only rover.obs and broadcast-1.nav have aliases, so other.obs keeps its name in the output.
  auto counts =
      validatePPKPosition({}, source, dir.File("rov_x.pos"),
                          {{"rover.obs", "rinex/rov_x.obs"}, {"broadcast-1.nav", "x.nav"}},
                          "base RINEX APPROX POSITION XYZ", "x.log");
  ASSERT_TRUE(counts) << counts.error().Text();
  // Qualities 1, 2 and 5 give 3 records, 1 fixed and 1 floating; the blank line between them is
  // not counted.
  EXPECT_EQ(counts->total, 3);
  EXPECT_EQ(counts->fixed, 1);
  EXPECT_EQ(counts->floating, 1);
  // Every LF line ending of the source, the blank line's included, becomes CR LF after the two
  // added lines.
  EXPECT_EQ(ReadFile(dir.File("rov_x.pos")),
            "% rover raw: x.log\r\n% base source: base RINEX APPROX POSITION XYZ\r\n"
            "% program   : RTKLIB ver.2.4.3\r\n% inp file  : rinex/rov_x.obs\r\n"
            "% inp file  : x.nav\r\n% inp file  : other.obs\r\n" +
                record(1).replace(record(1).size() - 1, 1, "\r\n") +
                record(2).replace(record(2).size() - 1, 1, "\r\n") + "\r\n" +
                record(5).replace(record(5).size() - 1, 1, "\r\n"));
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("rov_x.pos").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ValidatePPKPosition, RefusesBadRecordsAndEmptyOutput) {
  TempDir dir;
  // Quality 0 and 8 fall outside 1..7, 0 satellites is too few, "nan" and hex text are not taken
  // as decimals, and a line of 6 fields lacks the satellite count.
  struct Case {
    std::string text, want;
  } cases[] = {
      {record(0), "rnx2rtkp produced an invalid position record"},
      {record(8), "rnx2rtkp produced an invalid position record"},
      {record(1, 0), "rnx2rtkp produced an invalid position record"},
      {record(1, 12, "nan"), "rnx2rtkp produced an invalid position record"},
      {record(1, 12, "0x1p5"), "rnx2rtkp produced an invalid position record"},
      {"2024/06/24 08:20:00 35.1 136.9 104.7 1\n", "rnx2rtkp produced an invalid position record"},
      {"% only a header\n\n",
       "rnx2rtkp returned no solution epochs; check for overlapping observations and matching "
       "navigation"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a new target name, since the target is created exclusively and a reused name
    // would fail for that reason instead.
    auto counts = validatePPKPosition({}, dir.Write("output.pos", c.text),
                                      dir.File(fmt::format("out{}.pos", n++)), {}, "b", "r");
    ASSERT_FALSE(counts) << c.text;
    EXPECT_EQ(diagnosticOf(counts.error()), c.want) << c.text;
  }
  // A source that does not exist gets its own diagnostic rather than the open error.
  auto missing = validatePPKPosition({}, dir.File("none.pos"), dir.File("x.pos"), {}, "b", "r");
  ASSERT_FALSE(missing);
  EXPECT_EQ(diagnosticOf(missing.error()), "rnx2rtkp did not produce a position file");
}

TEST(LatestRoverSolution, NewestOfTheRoversOwnSolutions) {
  TempDir dir;
  const fs::path project = dir.path() / "240105";
  fs::create_directories(project / "raw");
  fs::create_directories(project / "solutions");
  // track.log and track.ubx share the stem rov_track, so unnamed rov_track solutions are not taken
  // for either of them.
  const std::string rover = (project / "raw/track.log").string();
  std::ofstream(rover) << "x";
  std::ofstream(project / "raw/track.ubx") << "another rover with the same stem";
  std::ofstream(project / "raw/solo.log") << "x";
  auto solution = [&](const std::string& name, const std::string& first, int age) {
    const fs::path p = project / "solutions" / name;
    std::ofstream(p) << first << "\r\n";
    // Write times are set from the age in hours, so a smaller age means a newer file.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(age));
    return p.string();
  };
  // The solutions folder exists but holds nothing yet, which gives an empty path.
  EXPECT_EQ(latestRoverSolution(rover).value(), "");
  solution("rov_track.pos", "% rover raw: track.log", 3);
  const std::string second = solution("rov_track-02.pos", "% rover raw: TRACK.LOG", 2);
  solution("rov_track-03.pos", "% rover raw: track.ubx", 1);  // the other rover's
  solution("rov_track-04.pos", "% program   : RTKLIB",
           0);  // unnamed, and two rovers share the stem
  // rov_track-02.pos wins: it names the rover in other case and is newer than rov_track.pos, while
  // the newer -03 names the other rover and the unnamed -04 cannot be claimed.
  EXPECT_EQ(latestRoverSolution(rover).value(), second);

  const std::string solo = (project / "raw/solo.log").string();
  // solo.log is the only raw file of its stem, so an unnamed solution counts when its suffix has
  // two digits; -2 and -x are skipped though newer.
  const std::string legacy = solution("rov_solo-02.pos", "% program   : RTKLIB", 1);
  solution("rov_solo-2.pos", "% program   : RTKLIB", 0);  // not how the suffix is written
  solution("rov_solo-x.pos", "% program   : RTKLIB", 0);
  EXPECT_EQ(latestRoverSolution(solo).value(), legacy);
}

// The offset is 18 s in the first two cases and 17 s in the third, and the last two sit on either
// side of the first leap second, 0 s before it and 1 s after.
TEST(GPSEpochUTC, LeapSecondsOfTheirTime) {
  EXPECT_EQ(gpsEpochUTC(tervik::Time::Date(2020, 1, 1, 0, 0, 18, 0)),
            tervik::Time::Date(2020, 1, 1, 0, 0, 0, 0));
  EXPECT_EQ(gpsEpochUTC(tervik::Time::Date(2024, 1, 5, 10, 30, 18, 0)),
            tervik::Time::Date(2024, 1, 5, 10, 30, 0, 0));
  EXPECT_EQ(gpsEpochUTC(tervik::Time::Date(2017, 1, 1, 0, 0, 17, 0)),
            tervik::Time::Date(2017, 1, 1, 0, 0, 0, 0));
  EXPECT_EQ(gpsEpochUTC(tervik::Time::Date(1981, 6, 30, 23, 59, 59, 0)),
            tervik::Time::Date(1981, 6, 30, 23, 59, 59, 0));
  EXPECT_EQ(gpsEpochUTC(tervik::Time::Date(1981, 7, 1, 0, 0, 1, 0)),
            tervik::Time::Date(1981, 7, 1, 0, 0, 0, 0));
}

// Anything but three finite decimals with one nonzero gives none; values are kept as text, so
// "3650159.2407" keeps its digits.
TEST(PPKBaseHeaderXYZ, APositionOnlyWhenItIsOne) {
  TempDir dir;
  auto read = [&](const std::string& position) {
    const std::string text = obsFile3({}, headerLine(position, "APPROX POSITION XYZ"));
    auto got = ppkBaseHeaderXYZ({}, dir.Write("base.obs", text));
    EXPECT_TRUE(got) << position;
    return got && *got ? (**got)[0] + " " + (**got)[1] + " " + (**got)[2] : std::string("none");
  };
  EXPECT_EQ(read(" -3817680.7270  3562839.5216  3650159.2407"),
            "-3817680.7270 3562839.5216 3650159.2407");
  EXPECT_EQ(read("        0.0000        0.0000        0.0000"), "none");
  EXPECT_EQ(read(" -3817680.7270  3562839.5216"), "none");
  EXPECT_EQ(read(" -3817680.7270  3562839.5216           NaN"), "none");
  auto ref =
      ppkBaseHeaderXYZ({}, korvex::testing::TestData("rinex/matrtklib_static/base.obs").string());
  ASSERT_TRUE(ref && *ref);
  EXPECT_EQ((**ref)[2], "3650159.2407");
}

// Epoch times round to whole seconds with 0.5 going down: 0.0 and 0.5 fill second 0, 0.6 goes to
// second 1, and the repeated 0.0 counts once, giving 4 epochs; before holds the epochs of earlier
// seconds.
TEST(IndexPPKEpochs, BucketsPerSecondOrNothing) {
  TempDir dir;
  auto index = indexPPKEpochs(
      {}, dir.Write("a.obs", obsFile3({"2024 06 24 08 20  0.0000000", "2024 06 24 08 20  0.0000000",
                                       "2024 06 24 08 20  0.5000000", "2024 06 24 08 20  0.6000000",
                                       "2024 06 24 08 20  2.0000000"})));
  const std::int64_t t0 = tervik::Time::Date(2024, 6, 24, 8, 20, 0, 0).Unix();
  EXPECT_EQ(index.epochs, 4);
  EXPECT_EQ(index.first, t0);
  EXPECT_EQ(index.last, t0 + 2);
  EXPECT_EQ(index.buckets[t0].count, 2);  // 0.5 s rounds down
  EXPECT_EQ(index.buckets[t0 + 1].before, 2);
  EXPECT_EQ(index.buckets[t0 + 2].before, 3);

  const std::string glonassTime =
      headerLine("  2024    06    24    08    20    0.0000000     GLO", "TIME OF FIRST OBS");
  // A single epoch, epochs out of order and a GLO time system each give an empty index.
  for (const std::string& text :
       {obsFile3({"2024 06 24 08 20  0.0000000"}),
        obsFile3({"2024 06 24 08 20  1.0000000", "2024 06 24 08 20  0.0000000"}),
        obsFile3({"2024 06 24 08 20  0.0000000", "2024 06 24 08 20  1.0000000"}, glonassTime)}) {
    EXPECT_TRUE(indexPPKEpochs({}, dir.Write("b.obs", text)).empty()) << text;
  }
}

TEST(PPKSolverProgress, ForwardThenBackwardOrIndeterminate) {
  ppkEpochIndex index;
  const std::int64_t t0 = tervik::Time::Date(2024, 6, 24, 8, 20, 0, 0).Unix();
  // Four seconds of one epoch each, with before counting up, as the index of a four-epoch file
  // would hold.
  for (int i = 0; i < 4; ++i) index.buckets[t0 + i] = {i, 1};
  index.epochs = 4;
  index.first = t0;
  index.last = t0 + 3;
  auto line = [](int second) {
    return fmt::format("processing : 2024/06/24 08:20:{:02d} Q=1\r", second);
  };
  // Pieces of 7 bytes split lines and their "\r" endings across writes.
  auto feed = [](ppkSolverProgress& meter, const std::string& text) {
    // In small pieces, as a pipe may deliver them.
    for (std::size_t i = 0; i < text.size(); i += 7) {
      const std::string piece = text.substr(i, 7);
      meter.Write({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    }
  };

  Progress progress;
  ppkSolverProgress meter(progress, index);
  std::vector<std::int64_t> shown;
  // Progress begins only with a line for the index's first second.
  feed(meter, line(1));  // not the first second: ignored
  EXPECT_FALSE(progress.Snapshot().begun);
  for (int s : {0, 1, 2, 3, 3, 2, 1, 0}) {
    feed(meter, line(s));
    shown.push_back(progress.Snapshot().current);
    if (shown.size() == 1) {  // an overlong line is dropped whole
      // The overlong line for second 3 is dropped whole, leaving progress at 5.
      feed(meter, "processing : 2024/06/24 08:20:03 Q=1" + std::string(200, ' ') + "\n");
      EXPECT_EQ(progress.Snapshot().current, 5);
    }
  }
  // Percents move in eighths as four seconds are passed forward and then back: 12, 25, 37 forward,
  // the repeated 3 stays at 37, then 62, 75, 87 on the way back.
  EXPECT_EQ(shown, (std::vector<std::int64_t>{5, 12, 25, 37, 37, 62, 75, 87}));

  Progress jumpy;
  ppkSolverProgress bad(jumpy, index);
  // Going back from 2 to 1 before the last second makes progress indeterminate (total 0), and a
  // later line does not restore it.
  for (int s : {0, 1, 2, 1}) feed(bad, line(s));
  EXPECT_EQ(jumpy.Snapshot(), (Progress::View{true, 0, 0, false, false}));
  feed(bad, line(3));
  EXPECT_EQ(jumpy.Snapshot().total, 0);
}

}  // namespace
}  // namespace korvex::ppk
