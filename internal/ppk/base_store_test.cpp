#include "internal/ppk/base_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/rinex_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;
using korvex::testing::ReadFile;
using korvex::testing::TempDir;

class BaseStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "240624/raw");
    std::ofstream(rover) << "raw";
  }
  std::string folder(int role) { return roverBaseDirectory(rover, role); }
  std::vector<std::string> entries(int role) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder(role)))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir dir;
  std::string rover = (dir.path() / "240624/raw/rover.log").string();
};

TEST_F(BaseStoreTest, EachImportGetsItsOwnFolderAndBecomesTheSelection) {
  EXPECT_EQ(folder(0), (dir.path() / "240624/base/rover.log/base-observation").string());
  const std::string obs =
      dir.Write("base.obs", ReadFile(korvex::testing::TestData("rinex/matrtklib_static/base.obs")));
  dir.Write("base.obs.tag", "tag");
  auto role = archiveRoverBase({}, rover, obs);
  ASSERT_TRUE(role) << role.error().Text();
  EXPECT_EQ(*role, 0);
  const std::string first = ReadFile(folder(0) + "/current");
  ASSERT_TRUE(first.starts_with("input-") && first.ends_with("\\base.obs")) << first;
  const std::string input = first.substr(0, first.find('\\'));
  EXPECT_EQ(ReadFile(folder(0) + "/" + input + "/base.obs.tag"), "tag");

  ASSERT_EQ(archiveRoverBase({}, rover, obs).value_or(-1), 0);
  const std::string second = ReadFile(folder(0) + "/current");
  EXPECT_NE(second, first);
  EXPECT_EQ(entries(0).size(), 3u);  // both imports and the selection

  const std::string v4 = dir.Write("v4.nav", testing::navFile("4.00", 'N', ""));
  auto refused = archiveRoverBase({}, rover, v4);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(ppkDiagnosticText(refused.error()));
  EXPECT_EQ(ReadFile(folder(0) + "/current"), second);
  EXPECT_FALSE(fs::exists(folder(1)));

  const std::string nav = dir.Write("brdc.nav", testing::navFile("3.04", 'N', ""));
  ASSERT_EQ(archiveRoverBase({}, rover, nav).value_or(-1), 1);
  auto inputs = roverPPKInputs(rover);
  ASSERT_TRUE(inputs) << inputs.error().Text();
  EXPECT_EQ((*inputs)[0], folder(0) + "/" + second.substr(0, second.find('\\')) + "/base.obs");
  EXPECT_TRUE((*inputs)[1].ends_with("/brdc.nav"));
  EXPECT_EQ((*inputs)[2], rover);

  auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
  cancel();
  EXPECT_FALSE(archiveRoverBase(ctx, rover, obs));
  EXPECT_EQ(entries(0).size(), 3u);  // no staging folder left behind
}

TEST_F(BaseStoreTest, OnlyPlainSelectionsInsideTheRoleFolderAreRead) {
  fs::create_directories(folder(0) + "/input-a");
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", folder(0) + "/input-link");
  auto select = [&](const std::string& text) {
    std::ofstream(folder(0) + "/current", std::ios::binary | std::ios::trunc) << text;
    return roverPPKInputs(rover);
  };
  for (const std::string ok : {"input-a\\base.obs", "input-a/base.obs"}) {
    auto inputs = select(ok);
    ASSERT_TRUE(inputs) << ok;
    EXPECT_EQ((*inputs)[0], folder(0) + "/input-a/base.obs");
  }
  for (const std::string bad :
       {"", "/etc/passwd", "..\\..\\raw\\rover.log", "input-a\\..\\..\\x", "input-a\\\\base.obs",
        "NUL", "input-a\\com1.obs", "C:\\base.obs", "input-a\\base\n.obs", "input-link\\base.obs",
        "input-a\\base.obs\n"}) {
    auto inputs = select(bad);
    ASSERT_FALSE(inputs) << bad;
    EXPECT_EQ(ppkDiagnosticText(inputs.error()).value_or(""), "invalid base-observation selection")
        << bad;
  }
  fs::remove(folder(0) + "/current");
  auto none = roverPPKInputs(rover);
  ASSERT_TRUE(none);
  EXPECT_TRUE((*none)[0].empty() && (*none)[1].empty());
}

}  // namespace
}  // namespace korvex::ppk
