// PPK jobs that must stop with their own message before or instead of a solution, and leave
// nothing behind: missing or unusable navigation, a base file missing, a tool that is no
// executable.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/rinex_fixtures.h"
#include "tests/ppk_project.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using korvex::testing::PPKProject;
using korvex::testing::ReadFile;
using korvex::testing::TestData;

constexpr const char* kNoNavigation =
    "No usable NAV for the selected Base or Rover. Right-click and choose Import Base File… to add "
    "matching broadcast navigation.";

// Each test starts from a project with the static rover imported under a dated name. SetUp stops
// the test if that import fails.
class PPKRefusal : public ::testing::Test {
 protected:
  void SetUp() override {
    rover =
        project.ImportRover(project.Copy("rinex/matrtklib_static/rover.obs", "rover_240624.obs"));
    ASSERT_FALSE(rover.empty());
  }
  // Imports the base observations only, with no navigation file.
  void importBase() {
    ASSERT_FALSE(
        project.ImportBase(rover, project.Copy("rinex/matrtklib_static/base.obs", "base.obs")));
  }
  // Processes the rover; the diagnostic it ended with.
  std::string process() {
    ppk::Progress progress;
    tervik::Error err = project.Process(rover, progress);
    EXPECT_EQ(progress.Snapshot().ended, true);
    EXPECT_FALSE(progress.Snapshot().success);
    return ppk::ppkDiagnosticText(err).value_or(err ? "not a diagnostic: " + err.Text()
                                                    : "no error");
  }
  void expectNothingLeft() {
    EXPECT_TRUE(project.Leftovers().empty());
    EXPECT_TRUE(project.Files("240624/solutions").empty());
  }

  PPKProject project;
  std::string rover;
};

// Without a base, processing fails with errPPKBaseRequired before any RINEX file is prepared.
TEST_F(PPKRefusal, NoBaseNoSolve) {
  ppk::Progress progress;
  EXPECT_EQ(project.Process(rover, progress), ppk::errPPKBaseRequired);
  EXPECT_TRUE(project.Files("240624/rinex").empty());
  expectNothingLeft();
}

TEST_F(PPKRefusal, MissingNavigation) {
  importBase();
  EXPECT_EQ(process(), kNoNavigation);
  expectNothingLeft();
}

TEST_F(PPKRefusal, IncompleteNavigationRecords) {
  importBase();
  const std::string nav = ReadFile(TestData("rinex/matrtklib_static/base.nav"));
  const auto end = nav.find("END OF HEADER");
  // The header and the first two lines of the first record only.
  std::string cut = nav.substr(0, nav.find('\n', end) + 1);
  std::size_t at = cut.size();
  for (int i = 0; i < 2; ++i) at = nav.find('\n', at) + 1;
  cut += nav.substr(cut.size(), at - cut.size());
  ASSERT_FALSE(project.ImportBase(rover, project.Put("base.nav", cut)));
  EXPECT_EQ(process(), kNoNavigation);
  EXPECT_TRUE(
      project.Reported("Skipped NAV (manual): base.nav (no complete broadcast ephemeris record)"));
  expectNothingLeft();
}

// The record's epoch of 01:00 is 7 h 20 min before the rover's first epoch, beyond the six-hour
// window. The only navigation file is therefore skipped.
TEST_F(PPKRefusal, NavigationOutsideTheSixHourWindow) {
  importBase();
  // Beside the rover: ephemerides from 7 h 20 min before its first epoch only.
  std::ofstream(project.root() / "240624/raw/rover_240624.nav")
      << ppk::testing::navFile("3.04", 'N', ppk::testing::navRecord3("G05", "2024 06 24 01 00 00"));
  EXPECT_EQ(process(), kNoNavigation);
  EXPECT_TRUE(
      project.Reported("Skipped NAV (Rover companion): rover_240624.nav (ephemeris epochs outside "
                       "the observation window)"));
  expectNothingLeft();
}

// The tool folder holds an rnx2rtkp that is an owner-only script exiting 0. Processing refuses it
// with a message naming that folder and leaves nothing behind.
TEST_F(PPKRefusal, ASolverThatIsNoExecutable) {
  importBase();
  ASSERT_FALSE(
      project.ImportBase(rover, project.Copy("rinex/matrtklib_static/base.nav", "base.nav")));
  fs::create_directories(project.tools());
  std::ofstream(fs::path(project.tools()) / "rnx2rtkp") << "#!/bin/sh\nexit 0\n";
  fs::permissions(fs::path(project.tools()) / "rnx2rtkp", fs::perms::owner_all);
  EXPECT_EQ(process(), "rnx2rtkp is invalid. Move it out of " + project.tools() +
                           ", then make sure the rtklib package is installed.");
  expectNothingLeft();
}

}  // namespace
}  // namespace korvex
