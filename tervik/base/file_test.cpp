#include "tervik/base/file.h"

#include "tervik/base/os_error.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace tervik {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WriteFileAtomic, ReplacesWholeAndLeavesNoTemporary) {
  korvex::testing::TempDir tmp;
  const fs::path dir = tmp.path();
  fs::path target = dir / "report.json";
  const mode_t oldMask = ::umask(022);

  ASSERT_FALSE(WriteFileAtomic(target.string(), "first"));
  ASSERT_FALSE(WriteFileAtomic(target.string(), "second, longer"));
  EXPECT_EQ(slurp(target), "second, longer");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ::umask(oldMask);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);

  // A target that is a folder cannot be replaced: the error names it and nothing is left over.
  fs::create_directories(dir / "busy");
  Error err = WriteFileAtomic((dir / "busy").string(), "x");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("busy"), std::string::npos) << err.Text();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);

  EXPECT_TRUE(WriteFileAtomic((dir / "missing" / "r.json").string(), "x"));
}

TEST(WriteFileAtomic, KeepNeverReplacesAndAFailedMoveLeavesTheOldFile) {
  korvex::testing::TempDir tmp;
  const fs::path dir = tmp.path();
  const std::string target = (dir / "korvex.ini").string();

  ASSERT_FALSE(WriteFileAtomic(target, "first", 0644, Existing::Keep));
  Error err = WriteFileAtomic(target, "second", 0644, Existing::Keep);
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(err, ErrExist)) << err.Text();
  EXPECT_EQ(slurp(target), "first");

  // A crash between writing the temporary file and moving it: the target keeps its old text.
  auto crash = [](const std::string&, const std::string&, Existing) { return Errno(EIO); };
  err = detail::writeFileAtomic(target, "third", 0644, Existing::Replace, crash);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "rename " + target + ": input/output error");
  EXPECT_EQ(slurp(target), "first");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);

  const std::string moved = (dir / "moved").string();
  ASSERT_FALSE(RenameNoReplace(target, moved));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(slurp(moved), "first");
}

}  // namespace
}  // namespace tervik
