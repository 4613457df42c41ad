/*
 * Checks the sidebar's pure helpers on small inputs. projectTree must mark the recording and build
 * sample days only for an empty demo. csvTargetRefusal must accept a .csv extension in any case
 * and refuse a symlink to a file in use. roverHelpText must move step by step from a missing rover
 * to a ready one as files are added to a temporary project.
 */
#include "internal/ui/sidebar/ppk_flow.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "internal/ppk/base_store.h"
#include "internal/ui/sidebar/rover_help.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::ui {
namespace {

using korvex::testing::TempDir;

TEST(ProjectTree, RecordingMarkedAndSamplesOnlyForAnEmptyDemo) {
  const std::vector<ppk::rawProject> projects{{"240105", {"a.log", "b.obs"}}};
  // The recording path is written exactly as projectTree joins it, because matching is by string.
  const auto tree = projectTree(projects, "/p", "/p/240105/raw/b.obs", true, tervik::Time::Now());
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].labels, (std::vector<std::string>{"a.log", "b.obs [Recording]"}));
  EXPECT_EQ(tree[0].rovers, (std::vector<std::string>{"/p/240105/raw/a.log", "/p/240105/raw/b.obs"}));

  // 2024-01-05 12:00 UTC: noon, so the local date is the 5th in every zone but the farthest.
  const auto demo = projectTree({}, "/p", "", true, tervik::Time::Date(2024, 1, 5, 12, 0, 0, 0));
  // Three days, the last two days back, each holding the sample label with an empty rover path.
  ASSERT_EQ(demo.size(), 3u);
  EXPECT_EQ(demo[2].labels, std::vector<std::string>{"tuko.raw"});
  EXPECT_EQ(demo[2].rovers, std::vector<std::string>{""});
  // Without demo, an empty project list gives an empty tree.
  EXPECT_TRUE(projectTree({}, "/p", "", false, tervik::Time::Now()).empty());
}

TEST(CSVTarget, ExtensionInAnyCaseAndNeverAFileInUse) {
  TempDir dir;
  const std::string recording = dir.Write("rec.csv", "");
  const std::string link = dir.File("link.CSV");
  // The link's upper-case extension passes the extension check, so its refusal must come from the
  // same-file test, which follows the link to rec.csv.
  ASSERT_EQ(::symlink(recording.c_str(), link.c_str()), 0);
  const std::vector<std::string> inUse{recording};
  EXPECT_EQ(csvTargetRefusal(dir.File("out.txt"), inUse), "Use the .csv file extension.");
  // A name with no extension is refused like a wrong one.
  EXPECT_EQ(csvTargetRefusal(dir.File("out"), inUse), "Use the .csv file extension.");
  EXPECT_EQ(csvTargetRefusal(dir.File("out.CSV"), inUse), std::nullopt);
  EXPECT_EQ(csvTargetRefusal(link, inUse), "Choose a file that is not being recorded or replayed.");
}

TEST(RoverHelp, TheNextStepFollowsTheProjectsFiles) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "240624/raw");
  const std::string data = korvex::testing::TestData("rinex/matrtklib_static");
  const std::string rover = dir.File("240624/raw/rover.obs");
  // The raw folder exists here but the rover file does not.
  EXPECT_EQ(roverHelpText(rover), "The Rover file is missing or unreadable. Import it again.");
  std::filesystem::copy_file(data + "/rover.obs", rover);
  EXPECT_EQ(roverHelpText(rover), "Base observation file missing. Right-click and choose Import Base File…");
  // Each archived file moves the help one step further, from missing base to missing navigation to
  // ready.
  ASSERT_TRUE(ppk::archiveRoverBase({}, rover, data + "/base.obs"));
  EXPECT_EQ(roverHelpText(rover),
            "Navigation file missing or unusable. Right-click and choose Import Base File…");
  ASSERT_TRUE(ppk::archiveRoverBase({}, rover, data + "/base.nav"));
  EXPECT_EQ(roverHelpText(rover), "Choose Process PPK to verify the navigation files.");
  // A base pointer that climbs out of the project makes roverPPKInputs fail, and roverHelpText
  // turns that failure into the settings message.
  dir.Write("240624/base/rover.obs/base-observation/current", "../../../../escape");
  EXPECT_EQ(roverHelpText(rover), "Cannot read Base settings. Check the project folder.");
}

}  // namespace
}  // namespace korvex::ui
