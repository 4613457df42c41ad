/*
 * Tests the classification of PPK inputs and the checks of broadcast navigation files. It also
 * covers the observation window those files are checked against and the order in which navigation
 * files are chosen and reported. The naming, publishing and checking of converted RINEX batches
 * are tested too. Inputs are written into a temporary directory from the RINEX fixtures or taken
 * from shared test data, and each expected error is compared by its diagnostic text.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/input_role.h"
#include "internal/ppk/navigation.h"
#include "internal/ppk/rinex_batch.h"
#include "internal/ppk/rinex_fixtures.h"
#include "internal/ppk/roles.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;
using korvex::testing::ReadFile;
using korvex::testing::TempDir;
using korvex::testing::TestData;
using testing::headerLine;
using testing::navFile;
using testing::navRecord3;
using testing::obsFile3;

std::string diagnosticOf(const tervik::Error& err) {
  // A non-diagnostic error yields text that can never equal an expected diagnostic, so the
  // comparison fails and shows the error's own text.
  return ppkDiagnosticText(err).value_or("not a diagnostic: " + err.Text());
}

// A RINEX 4 navigation file is refused both as an input role and as navigation, since only
// versions 2 and 3 are accepted.
const std::string kRINEX4Nav = navFile("4.00", 'N', navRecord3("G05", "2024 06 24 08 00 00"));

TEST(PPKInputRole, TellsObservationsFromNavigationAndRefusesTheRest) {
  TempDir dir;
  struct Case {
    std::string path;
    int want;  // -1: refused
  } cases[] = {
      {TestData("rinex/matrtklib_static/base.obs").string(), 0},
      {TestData("rinex/matrtklib_static/base.nav").string(), 1},
      {TestData("rtcm3/swift_week-rollover-STR24.rtcm3").string(), 0},
      {TestData("rtcm3/swift_clk.rtcm").string(), -1},  // corrections only, no observations
      {dir.Write("v4.nav", kRINEX4Nav), -1},
      {dir.Write("text.log", "$GPGGA,hello\r\n"), -1},
  };
  // The corrections-only recording and the text log have neither a RINEX header nor RTCM
  // observation messages, so both are refused.
  for (const Case& c : cases) {
    auto role = ppkInputRole({}, c.path);
    if (c.want < 0) {
      ASSERT_FALSE(role) << c.path;
      EXPECT_EQ(diagnosticOf(role.error()),
                "select a RINEX observation file, a RINEX 2/3 navigation file, or a standard RTCM3 "
                "observation recording");
    } else {
      ASSERT_TRUE(role) << c.path << ": " << role.error().Text();
      EXPECT_EQ(*role, c.want) << c.path;
    }
  }
}

TEST(CheckPPKNavigation, ChecksHeaderRecordsAndWindow) {
  TempDir dir;
  // With the six-hour margin this window accepts epochs from 06:00 to 19:00, so the 07:00 record
  // passes and the 05:00 one is outside.
  const ppkNAVWindow window{tervik::Time::Date(2024, 6, 24, 12, 0, 0, 0),
                            tervik::Time::Date(2024, 6, 24, 13, 0, 0, 0)};
  struct Case {
    std::string name, text, want;
  } cases[] = {
      {"ok.nav", navFile("3.04", 'N', navRecord3("G05", "2024 06 24 12 00 00")), ""},
      {"sixth-single.nav",
       navFile("3.04", 'N', navRecord3("G05", "2024 06 24 12 00 00", {4, 4, 4, 4, 4, 1, 2})), ""},
      {"five-hours.nav", navFile("3.04", 'N', navRecord3("G05", "2024 06 24 07 00 00")), ""},
      {"seven-hours.nav", navFile("3.04", 'N', navRecord3("G05", "2024 06 24 05 00 00")),
       "ephemeris epochs outside the observation window"},
      {"glonass-blank.nav", navFile("3.04", 'N', navRecord3("R07", "2024 06 24 12 00 00", {}, 2)),
       "no complete broadcast ephemeris record"},
      {"glonass.nav", navFile("3.04", 'G', navRecord3("R07", "2024 06 24 12 00 00")), ""},
      {"short-record.nav",
       navFile("3.04", 'N', navRecord3("G05", "2024 06 24 12 00 00", {4, 4, 4})),
       "no complete broadcast ephemeris record"},
      {"hex.nav",
       navFile("3.04", 'N',
               [] {
                 std::string r = navRecord3("G05", "2024 06 24 12 00 00");
                 r.replace(23, 19, "   0x1.8p3         ");
                 return r;
               }()),
       "no complete broadcast ephemeris record"},
      {"v4.nav", kRINEX4Nav, "RTKLIB 2.4.3 requires a RINEX 2 or 3 broadcast navigation file"},
      {"obs.nav", obsFile3({"2024 06 24 12 00  0.0000000"}),
       "RTKLIB 2.4.3 requires a RINEX 2 or 3 broadcast navigation file"},
      {"no-end.nav", headerLine("     3.04           N: GNSS NAV DATA", "RINEX VERSION / TYPE"),
       "navigation header incomplete"},
      {"empty.nav", "", "navigation header missing"},
  };
  // sixth-single passes because continuation lines from the fifth on need only one number. The hex
  // case fails because its first number field holds a hexadecimal float. obs.nav is refused by its
  // type, no-end lacks END OF HEADER, and an empty file has no first line.
  for (const Case& c : cases) {
    tervik::Error err = checkPPKNavigation({}, dir.Write(c.name, c.text), window);
    EXPECT_EQ(err ? diagnosticOf(err) : "", c.want) << c.name;
  }
  // A missing path and a directory both fail the stat check before any read and get the same
  // diagnostic.
  EXPECT_EQ(diagnosticOf(checkPPKNavigation({}, dir.File("missing.nav"), window)),
            "file missing or unreadable");
  EXPECT_EQ(diagnosticOf(checkPPKNavigation({}, dir.path().string(), window)),
            "file missing or unreadable");
  // A default window has zero bounds, so every epoch is inside it.
  EXPECT_FALSE(checkPPKNavigation({}, TestData("rinex/matrtklib_static/base.nav").string(), {}));
}

TEST(ReadPPKNAVWindow, HeaderTimesElseTheEpochs) {
  TempDir dir;
  const std::string first =
      headerLine("  2024    06    24    08    20    0.0000000     GPS", "TIME OF FIRST OBS");
  // The header gives only TIME OF FIRST OBS, so the last time comes from the single body epoch,
  // 09:00.
  auto fromHeader =
      readPPKNAVWindow({}, dir.Write("a.obs", obsFile3({"2024 06 24 09 00  0.0000000"}, first)));
  EXPECT_EQ(fromHeader.first, tervik::Time::Date(2024, 6, 24, 8, 20, 0, 0));
  EXPECT_EQ(fromHeader.last, tervik::Time::Date(2024, 6, 24, 9, 0, 0, 0));
  // Without header times the window spans the earliest and latest body epochs, whatever their
  // order in the file.
  auto fromBody = readPPKNAVWindow(
      {},
      dir.Write("b.obs", obsFile3({"2024 06 24 09 00  0.0000000", "2024 06 24 08 00  0.0000000"})));
  EXPECT_EQ(fromBody.first, tervik::Time::Date(2024, 6, 24, 8, 0, 0, 0));
  EXPECT_EQ(fromBody.last, tervik::Time::Date(2024, 6, 24, 9, 0, 0, 0));
  // A file that is not an observation file gives a zero window, which contains any epoch.
  auto none = readPPKNAVWindow({}, dir.Write("c.obs", navFile("3.04", 'N', "")));
  EXPECT_TRUE(none.first.IsZero() && none.last.IsZero());
  EXPECT_TRUE(none.Contains(tervik::Time::Date(1999, 1, 1, 0, 0, 0, 0)));
}

TEST(PPKNavigation, ManualFileFirstThenConversionsAndCompanionsEachOnce) {
  TempDir dir;
  const std::string good = navFile("3.04", 'N', navRecord3("G05", "2024 06 24 08 00 00"));
  const std::string base = dir.Write("base.24o", obsFile3({"2024 06 24 08 20  0.0000000"}));
  dir.Write("base.24n", good);
  dir.Write("base.nav", kRINEX4Nav);
  dir.Write("base.24g", navFile("3.04", 'G', navRecord3("R07", "2024 06 24 20 00 00")));
  const std::string converted = dir.Write("rov_rover.nav", good);
  const std::string manual = dir.Write("manual.nav", kRINEX4Nav);

  std::vector<std::string> lines;
  Report report = [&](std::string_view line) { lines.emplace_back(line); };
  ppkRINEXBatch batch;
  batch.navigation[kRover] = converted;
  // The manual v4 file is skipped first. For the base, base.nav (v4) is skipped, base.24n is
  // accepted and base.24g at 20:00 falls outside 08:20 plus six hours. base.24h, base.24j and
  // base.24l do not exist and are not reported. The rover's RTCM3 conversion is accepted, while
  // rover.obs has no short RINEX extension and no rover.nav beside it.
  auto chosen = ppkNavigation({}, {base, manual, dir.File("rover.obs")}, batch, report);
  EXPECT_EQ(chosen, (std::vector<std::string>{dir.File("base.24n"), converted}));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Skipped NAV (manual): manual.nav (RTKLIB 2.4.3 requires a RINEX 2 or 3 "
                       "broadcast navigation file)",
                       "Skipped NAV (Base companion): base.nav (RTKLIB 2.4.3 requires a RINEX 2 or "
                       "3 broadcast navigation file)",
                       "Broadcast NAV (Base companion): base.24n",
                       "Skipped NAV (Base companion): base.24g (ephemeris epochs outside the "
                       "observation window)",
                       "Broadcast NAV (Rover RTCM3 conversion): rov_rover.nav",
                   }));

  lines.clear();
  const std::string usable = dir.Write("good.nav", good);
  // A usable manual file is returned alone, with no conversion or companion considered, so only
  // one line is reported.
  EXPECT_EQ(ppkNavigation({}, {base, usable, ""}, {}, report), std::vector<std::string>{usable});
  EXPECT_EQ(lines, std::vector<std::string>{"Broadcast NAV (manual): good.nav"});
}

TEST(PPKBatch, NamesPublishingAndConvertedOutput) {
  // Base outputs take the base_ prefix and rover outputs rov_, and a navigation input gets
  // base_nav_ before its own name.
  auto names = ppkBatchNames({"/p/base.obs", "/q/base_base.nav", "/p/raw/rover.log"});
  EXPECT_EQ(names[0].obs, "base_base.obs");
  EXPECT_EQ(names[0].nav, "base_base.nav");
  EXPECT_EQ(names[1].nav, "base_nav_base_base.nav");
  EXPECT_EQ(names[2].obs, "rov_rover.obs");
  // The names made for nav_x.obs and x.NAV clash, and the base's navigation name gets the
  // -generated suffix; an empty input gets empty names.
  auto clash = ppkBatchNames({"/p/nav_x.obs", "/q/x.NAV", ""});
  EXPECT_EQ(clash[0].nav, "base_nav_x-generated.nav");
  EXPECT_TRUE(clash[2].obs.empty());

  TempDir dir;
  fs::create_directories(dir.path() / "staging");
  fs::create_directories(dir.path() / "rinex");
  for (const char* name : {"base_b.obs", "rov_a.obs"})
    dir.Write(std::string("staging/") + name, name);
  dir.Write("rinex/rov_a.obs", "earlier");
  // rov_a.obs is already taken in the destination, so the whole batch is published under the -02
  // suffix and the existing file keeps its content.
  auto published =
      publishPPKFiles(dir.File("staging"), dir.File("rinex"), {"base_b.obs", "rov_a.obs"});
  ASSERT_TRUE(published) << published.error().Text();
  EXPECT_EQ(published->at("base_b.obs"), dir.File("rinex/base_b-02.obs"));
  EXPECT_EQ(published->at("rov_a.obs"), dir.File("rinex/rov_a-02.obs"));
  EXPECT_FALSE(fs::exists(dir.File("rinex/base_b.obs")));  // the first attempt was moved back
  EXPECT_EQ(ReadFile(dir.File("rinex/rov_a.obs")), "earlier");

  const std::string header =
      headerLine("     3.04           OBSERVATION DATA    M: Mixed", "RINEX VERSION / TYPE");
  struct Case {
    std::string text, want;
  } cases[] = {
      {obsFile3({"2024 06 24 08 20  0.0000000", "2024 06 24 08 20  1.0000000"}), ""},
      {obsFile3({"2024 06 24 08 20  1.0000000", "2024 06 24 08 20  1.0000000"}),
       "convbin produced duplicate or out-of-order observation epochs"},
      {obsFile3({"2024 06 24 08 20  1.0000000", "2024 06 24 08 20  0.0000000"}),
       "convbin produced duplicate or out-of-order observation epochs"},
      {header + headerLine("", "END OF HEADER"), "convbin returned no observation epochs"},
      {navFile("3.04", 'N', ""), "convbin did not produce a RINEX observation file"},
  };
  // Converted observations need strictly increasing epochs, so an equal pair and a decreasing pair
  // are both rejected; a header without epochs and a navigation file get their own diagnostics.
  for (const Case& c : cases) {
    tervik::Error err = checkPPKConvertedOBS({}, dir.Write("output.obs", c.text));
    EXPECT_EQ(err ? diagnosticOf(err) : "", c.want) << c.text;
  }
  // A missing converted file is reported as having no epochs, not as unreadable.
  EXPECT_EQ(diagnosticOf(checkPPKConvertedOBS({}, dir.File("none.obs"))),
            "convbin returned no observation epochs");
}

}  // namespace
}  // namespace korvex::ppk
