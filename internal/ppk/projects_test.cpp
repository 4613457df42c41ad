/*
 * Tests the copy and move helpers, the RINEX header and extension checks, project dating, raw
 * import and the project listing, all against real files in temporary folders. The ImportTest
 * fixture keeps sources in an "outside" folder and leaves the project root uncreated, so each
 * import must create it. Each import test compares the whole tree below the root with tree() to
 * prove that nothing is left behind, whether a staging folder or a partial file.
 */
#include "internal/ppk/projects.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "internal/ppk/project_files.h"
#include "internal/ppk/rinex_fixtures.h"
#include "tervik/base/file_time.h"
#include "tervik/base/os_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;
using korvex::testing::ReadFile;
using korvex::testing::TempDir;

// Everything below `root`, as relative paths, to show what an operation left behind.
std::vector<std::string> tree(const fs::path& root) {
  // The listing is sorted so comparisons do not depend on the order the directory returns.
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out.push_back(e.path().lexically_relative(root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CopyPPKSource, CopiesWithTheSourceTimeAndRefusesWhatItCannotCopyWhole) {
  TempDir dir;
  const std::string source = dir.Write("rover.log", "abc");
  // The modification time is set with 500 nanoseconds so the copy is shown to keep the time
  // exactly. The copy's mode is expected to be 0600.
  const struct timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), old, 0), 0);
  ASSERT_FALSE(copyPPKSource({}, source, dir.File("copy")));
  EXPECT_EQ(ReadFile(dir.File("copy")), "abc");
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("copy").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1'000'000'000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 500);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A second copy onto the same target must fail with ErrExist instead of overwriting it.
  EXPECT_TRUE(tervik::Is(copyPPKSource({}, source, dir.File("copy")), tervik::ErrExist));
  // A directory and a character device are both refused as "not a regular file".
  EXPECT_EQ(copyPPKSource({}, dir.path().string(), dir.File("x")).Text(),
            dir.path().string() + " is not a regular file");
  EXPECT_EQ(copyPPKSource({}, "/dev/null", dir.File("x")).Text(),
            "/dev/null is not a regular file");
  // The kernel reports a size of 0 for this file but delivers text: what was read is not what
  // the file said it held.
  EXPECT_EQ(copyPPKSource({}, "/proc/self/status", dir.File("status")).Text(),
            "/proc/self/status changed while copying");

  // The context is cancelled before the call, so the copy must report ErrCanceled without
  // producing "late".
  auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
  cancel();
  EXPECT_EQ(copyPPKSource(ctx, source, dir.File("late")), tervik::ErrCanceled);
}

TEST(MovePPKFile, NeverReplacesAFileOrAnEmptyFolder) {
  TempDir dir;
  dir.Write("a", "new");
  dir.Write("b", "old");
  fs::create_directory(dir.File("empty"));
  fs::create_directory(dir.File("staging"));
  EXPECT_TRUE(tervik::Is(movePPKFile(dir.File("a"), dir.File("b")), tervik::ErrExist));
  // A plain POSIX rename may replace an empty directory. movePPKFile must refuse this case too,
  // and the source folder must stay in place.
  EXPECT_TRUE(tervik::Is(movePPKFile(dir.File("staging"), dir.File("empty")), tervik::ErrExist));
  EXPECT_EQ(ReadFile(dir.File("b")), "old");
  EXPECT_TRUE(fs::exists(dir.File("staging")));
  EXPECT_FALSE(movePPKFile(dir.File("a"), dir.File("c")));
  EXPECT_EQ(ReadFile(dir.File("c")), "new");
}

TEST(RINEXHeader, ReadsVersionAndTypeOnlyFromAProperFirstLine) {
  using testing::headerLine;
  // A first line is accepted only when the label is exactly "RINEX VERSION / TYPE" and the version
  // is a plain decimal. Hex and NaN versions, a truncated label or a missing label all give an
  // empty header. "4.00" compares equal to 4.
  struct Case {
    std::string first;
    rinexHeader want;
  } cases[] = {
      {headerLine("     3.04           OBSERVATION DATA    M: Mixed", "RINEX VERSION / TYPE"),
       {'O', 3.04}},
      {headerLine("     2.11           N: GPS NAV DATA", "RINEX VERSION / TYPE"), {'N', 2.11}},
      {headerLine("     4.00           N: GNSS NAV DATA", "RINEX VERSION / TYPE"), {'N', 4}},
      {headerLine("     3.04           OBSERVATION DATA", "RINEX VERSION / TYP"), {}},
      {headerLine("   0x1p1            OBSERVATION DATA", "RINEX VERSION / TYPE"), {}},
      {headerLine("     NaN            OBSERVATION DATA", "RINEX VERSION / TYPE"), {}},
      {"     3.04           OBSERVATION DATA", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ppkRINEXHeader(c.first), c.want) << c.first;

  // The extension's letter is matched in any case (".24N"). Its year must be two digits (".2ao"
  // fails), and ".nav" is not a short extension.
  EXPECT_TRUE(ppkShortRINEXExtension(".24o", "o"));
  EXPECT_TRUE(ppkShortRINEXExtension(".24N", "nghjl"));
  EXPECT_FALSE(ppkShortRINEXExtension(".24x", "nghjl"));
  EXPECT_FALSE(ppkShortRINEXExtension(".2ao", "o"));
  EXPECT_FALSE(ppkShortRINEXExtension(".nav", "nghjl"));
}

TEST(RawProjectDate, TakesTheFirstDateRunElseTheCreationDay) {
  TempDir dir;
  // The fallback date is computed from the same file's creation time, so cases without a valid run
  // expect `today`.
  const std::string file = dir.Write("f", "x");
  auto created = tervik::CreationTime(file);
  ASSERT_TRUE(created);
  const std::string today = tervik::FormatStrftime(*created, "%y%m%d", false);
  struct Case {
    std::string name, want;
  } cases[] = {
      {"rover_240105_1.log", "240105"},
      {"COM3_240105103000_123456789.log", "240105"},
      {"x_2401051030.log", "240105"},
      {"rover_2401051.log", today},           // seven digits: no run of a date's length
      {"x_2402301030_240106.log", "240106"},  // 30 February is no date: the next run counts
      {"x_2402301030.log", today},
      {"rover.240105", today},  // the extension is not part of the name
  };
  for (const Case& c : cases) {
    auto date = rawProjectDate(c.name, file);
    ASSERT_TRUE(date) << c.name;
    EXPECT_EQ(*date, c.want) << c.name;
  }
}

class ImportTest : public ::testing::Test {
 protected:
  TempDir dir;
  // The root is not created in SetUp, so import has to create it along with the day and raw
  // folders.
  fs::path root = dir.path() / "projects";
  fs::path outside = dir.path() / "outside";
  void SetUp() override { fs::create_directories(outside); }
  std::string source(const std::string& name, const std::string& bytes) {
    std::ofstream(outside / name, std::ios::binary) << bytes;
    return (outside / name).string();
  }
};

TEST_F(ImportTest, PublishesTheFileWithItsSidecarAndNothingElse) {
  const std::string rover = source("rover_240105_1.log", "raw");
  source("rover_240105_1.log.tag", "tag");
  auto imported = importRawProjectFile({}, root.string(), rover);
  ASSERT_TRUE(imported) << imported.error().Text();
  EXPECT_EQ(*imported, (root / "240105/raw/rover_240105_1.log").string());
  // Only the day folder, raw, the recording and its tag remain. No staging folder is left.
  EXPECT_EQ(tree(root),
            (std::vector<std::string>{"240105", "240105/raw", "240105/raw/rover_240105_1.log",
                                      "240105/raw/rover_240105_1.log.tag"}));
  EXPECT_EQ(ReadFile(root / "240105/raw/rover_240105_1.log.tag"), "tag");
}

TEST_F(ImportTest, RefusalsLeaveTheProjectAsItWas) {
  const std::string rover = source("rover_240105_1.log", "second");
  // A file named like the source is already in the project, so the first case fails with ErrExist.
  fs::create_directories(root / "240105/raw");
  std::ofstream(root / "240105/raw/rover_240105_1.log") << "first";
  // `before` holds the existing file. Every refusal must leave exactly this tree, with no extra
  // folders and no staging folder.
  const auto before = tree(root);
  struct Case {
    std::string path, want;
  } cases[] = {
      {rover, "a file named rover_240105_1.log already exists in project 240105: move "},
      {source("rover_240105_1.log.TAG", "t"), "select the recording, not its .tag sidecar"},
      {outside.string(), "select a regular file"},
      {source("bad\\name_240105.log", "x"),
       "select a file whose name has no backslash or control characters"},
      {source("bad\nname_240105.log", "x"),
       "select a file whose name has no backslash or control characters"},
  };
  for (const Case& c : cases) {
    auto imported = importRawProjectFile({}, root.string(), c.path);
    ASSERT_FALSE(imported) << c.path;
    EXPECT_TRUE(imported.error().Text().starts_with(c.want)) << imported.error().Text();
    EXPECT_EQ(tree(root), before);
  }
  EXPECT_EQ(ReadFile(root / "240105/raw/rover_240105_1.log"), "first");
}

TEST_F(ImportTest, ACancelledImportRemovesItsStagingAndKeepsTheSource) {
  // One MiB, so the cancelled copy would have had real work to do.
  const std::string rover = source("rover_240105_1.log", std::string(1 << 20, 'x'));
  auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
  cancel();
  auto imported = importRawProjectFile(ctx, root.string(), rover);
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error(), tervik::ErrCanceled);
  // The day and raw folders stay because they are created before the copy. The staging folder and
  // any partial file are gone.
  EXPECT_EQ(tree(root), (std::vector<std::string>{"240105", "240105/raw"}));
  EXPECT_EQ(ReadFile(rover).size(), std::size_t(1) << 20);
}

TEST(ReadRawProjects, ListsRoverFilesNewestProjectFirst) {
  TempDir dir;
  const fs::path root = dir.path();
  auto put = [&](const std::string& rel, const std::string& bytes) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << bytes;
  };
  const std::string nav = testing::navFile("3.04", 'N', "");
  put("240105/raw/COM3_240105103000_123456789.log", "nmea");
  put("240105/raw/COM3_240105103000_123456789.correction.log", "rtcm");
  put("240105/raw/COM3_240105103000_123456789.log.tag", "tag");
  // Both .24n files share an extension. Only the one whose header says navigation is dropped.
  put("240105/raw/base.24n", nav);      // a navigation file: not a rover
  put("240105/raw/notes.24n", "text");  // the same extension, but no RINEX navigation file
  put("240105/raw/base.NAV", nav);
  put("240106/raw/rover.ubx", "ubx");
  // This day's only file is a 'G' navigation file, so the day has no rover files and is left out.
  put("240107/raw/only.24g", testing::navFile("3.04", 'G', ""));
  // The folder names in this block are skipped for different reasons: a day without raw, an
  // impossible date "240230", a name that is not a date, and a raw folder holding only a
  // subfolder.
  put("240108/rinex/x.obs", "no raw folder");
  put("240230/raw/not-a-date.log", "x");
  put("notes/raw/x.log", "x");
  fs::create_directories(root / "240109/raw/folder");

  auto projects = readRawProjects(root.string());
  ASSERT_TRUE(projects) << projects.error().Text();
  // Two projects remain, 240106 first. In 240105 the correction log, tag, base.24n and base.NAV
  // are filtered out.
  ASSERT_EQ(projects->size(), 2u);
  EXPECT_EQ((*projects)[0].date, "240106");
  EXPECT_EQ((*projects)[0].files, std::vector<std::string>{"rover.ubx"});
  EXPECT_EQ((*projects)[1].date, "240105");
  EXPECT_EQ((*projects)[1].files,
            (std::vector<std::string>{"COM3_240105103000_123456789.log", "notes.24n"}));

  auto none = readRawProjects((root / "missing").string());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace korvex::ppk
