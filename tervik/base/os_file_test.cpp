/*
 * Tests File and SameFilePath in a temporary directory: one test takes a recording through
 * exclusive create, write, cut back, rewrite, stat, sync and close, then reads the bytes back
 * through a separate stream and checks that a second exclusive create fails; the other runs a
 * table of path pairs and adds a symbolic link case only where one can be made.
 */
#include "tervik/base/os_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "tervik/base/os_error.h"
#include "tests/support/temp_dir.h"

namespace tervik {
namespace {

namespace fs = std::filesystem;

// Views the string's bytes as the unsigned bytes that Write takes, without copying them.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(File, CreatesExclusivelyWritesCutsBackAndCloses) {
  korvex::testing::TempDir tmp;
  const fs::path dir = tmp.path();
  const std::string path = (dir / "rec.bin").string();

  Result<File> file = File::CreateExclusive(path);
  ASSERT_TRUE(file) << file.error().Text();
  IOResult w = file->Write(bytes("frame1frame2"));
  EXPECT_EQ(w.n, 12u);
  EXPECT_FALSE(w.err);
  // Truncating to 6 drops "frame2" but leaves the position at 12, so the Seek back to 6 is needed;
  // writing "F2" there gives "frame1F2", size 8.
  ASSERT_FALSE(file->Truncate(6));
  ASSERT_FALSE(file->Seek(6));
  EXPECT_EQ(file->Offset().value(), 6);
  ASSERT_FALSE(file->Write(bytes("F2")).err);
  Result<FileInfo> info = file->Stat();
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->regular);
  EXPECT_EQ(info->size, 8);
  EXPECT_FALSE(file->Sync());
  EXPECT_FALSE(file->Close());
  // The first Close set fd_ to -1, so the second reports the fixed already-closed text.
  EXPECT_EQ(file->Close().Text(), "close " + path + ": file already closed");
  // The cause's wording is the system's (os_error_test has it).
  EXPECT_TRUE(file->Write(bytes("x")).err.Text().starts_with("write " + path + ": "));

  // Read after Close, through a separate stream, so the check sees what reached the file.
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "frame1F2");

  // An existing file is never opened for writing.
  Result<File> again = File::CreateExclusive(path);
  ASSERT_FALSE(again);
  EXPECT_TRUE(Is(again.error(), ErrExist)) << again.error().Text();
  EXPECT_TRUE(again.error().Text().starts_with("open " + path + ": ")) << again.error().Text();
}

TEST(SameFilePath, ByTextOrByDeviceAndInode) {
  korvex::testing::TempDir tmp;
  const std::string rec = tmp.Write("rec.log", "frames");
  const std::string other = tmp.Write("other.log", "frames");
  fs::create_hard_link(rec, tmp.File("hard.log"));
  struct Case {
    std::string a, b;
    bool same;
  };
  // A missing path equals itself only by its text; against an existing file, its stat fails, so
  // the answer is false.
  std::vector<Case> cases = {
      {rec, rec, true},
      {rec, tmp.File("hard.log"), true},
      {tmp.path().string() + "/./rec.log", rec, true},
      {rec, other, false},
      {tmp.File("missing.log"), tmp.File("missing.log"), true},
      {tmp.File("missing.log"), rec, false},
  };
  // Windows lets only privileged users make symbolic links (and Wine none).
  std::error_code noSymlinks;
  fs::create_symlink(rec, tmp.File("soft.log"), noSymlinks);
  // create_symlink reports failure through noSymlinks instead of throwing, so the case is added
  // only when the link was made.
  if (!noSymlinks) cases.push_back({tmp.File("soft.log"), rec, true});
  for (const auto& c : cases) EXPECT_EQ(SameFilePath(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace tervik
