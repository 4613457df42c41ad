#include "tervik/base/file_time.h"

#include <gtest/gtest.h>

#include "tervik/base/os_error.h"

#include "tests/support/temp_dir.h"

namespace tervik {
namespace {

TEST(CreationTime, ANewFileWasMadeJustNowAMissingOneIsAnError) {
  korvex::testing::TempDir dir;
  const Time before = Time::Now().StripMonotonic().Add(-std::chrono::seconds(1));
  auto made = CreationTime(dir.Write("f", "x"));
  ASSERT_TRUE(made) << made.error().Text();
  EXPECT_FALSE(made->Before(before));
  EXPECT_FALSE(made->After(Time::Now().StripMonotonic().Add(std::chrono::seconds(1))));

  auto missing = CreationTime(dir.File("none"));
  ASSERT_FALSE(missing);
  // The operation's name and the wording are the system's.
  EXPECT_TRUE(Is(missing.error(), ErrNotExist)) << missing.error().Text();
  EXPECT_NE(missing.error().Text().find(" " + dir.File("none") + ": "), std::string::npos)
      << missing.error().Text();
}

}  // namespace
}  // namespace tervik
