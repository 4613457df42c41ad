// Whole-file writes and OS errors on Win32: the same contracts as on POSIX, with the system's own
// error codes and wording.
#include <windows.h>

#include <cctype>
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "tervik/base/file.h"
#include "tervik/base/os_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace tervik {
namespace {

namespace fs = std::filesystem;

using korvex::testing::ReadFile;

TEST(Errno, Win32CodesWithTheirConditions) {
  // The system's wording, as a phrase: lower case first, no sentence end.
  const std::string text = Errno(ERROR_FILE_NOT_FOUND).Text();
  ASSERT_GT(text.size(), 2u);
  EXPECT_TRUE(std::islower(static_cast<unsigned char>(text[0]))) << text;
  EXPECT_EQ(text.find_first_of(".\r\n"), std::string::npos) << text;
  struct Case {
    int code;
    const Error* condition;  // null: none
  };
  const Case cases[] = {{ERROR_FILE_NOT_FOUND, &ErrNotExist}, {ERROR_PATH_NOT_FOUND, &ErrNotExist},
                        {ERROR_ACCESS_DENIED, &ErrPermission}, {ERROR_FILE_EXISTS, &ErrExist},
                        {ERROR_ALREADY_EXISTS, &ErrExist},     {ERROR_WRITE_FAULT, nullptr}};
  for (const Case& c : cases) {
    for (const Error* cond : {&ErrNotExist, &ErrPermission, &ErrExist}) {
      EXPECT_EQ(Is(Errno(c.code), *cond), cond == c.condition) << c.code << " " << cond->Text();
    }
  }
  EXPECT_EQ(ErrnoOf(Wrap(Errno(ERROR_WRITE_FAULT), "write x")), ERROR_WRITE_FAULT);
}

TEST(WriteFileAtomic, ReplacesKeepsAndLeavesNothingBehind) {
  korvex::testing::TempDir tmp;
  const std::string target = tmp.File("report.json");
  ASSERT_FALSE(WriteFileAtomic(target, "first"));
  ASSERT_FALSE(WriteFileAtomic(target, "second, longer"));
  EXPECT_EQ(ReadFile(target), "second, longer");

  Error kept = WriteFileAtomic(target, "third", 0644, Existing::Keep);
  EXPECT_TRUE(Is(kept, ErrExist)) << kept.Text();
  EXPECT_EQ(ReadFile(target), "second, longer");

  // A crash between writing the temporary file and moving it: the target keeps its old text.
  auto crash = [](const std::string&, const std::string&, Existing) {
    return Errno(ERROR_WRITE_FAULT);
  };
  Error err = detail::writeFileAtomic(target, "fourth", 0644, Existing::Replace, crash);
  EXPECT_EQ(ErrnoOf(err), ERROR_WRITE_FAULT);
  EXPECT_TRUE(err.Text().starts_with("rename " + target + ": ")) << err.Text();
  EXPECT_EQ(ReadFile(target), "second, longer");
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator{}), 1);

  const std::string moved = tmp.File("moved.json");
  ASSERT_FALSE(RenameNoReplace(target, moved));
  EXPECT_FALSE(fs::exists(target));
  ASSERT_FALSE(WriteFileAtomic(target, "fifth"));
  EXPECT_TRUE(Is(RenameNoReplace(target, moved), ErrExist));
  EXPECT_EQ(ReadFile(moved), "second, longer");

  EXPECT_TRUE(WriteFileAtomic(tmp.File("missing/r.json"), "x"));
}

}  // namespace
}  // namespace tervik
