#include "tervik/base/file_time.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(missing.error().Text(), "statx " + dir.File("none") + ": no such file or directory");
}

}  // namespace
}  // namespace tervik
