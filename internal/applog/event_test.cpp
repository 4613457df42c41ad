#include "internal/applog/event.h"

#include <gtest/gtest.h>

#include "tests/support/os.h"

namespace korvex::applog {
namespace {

TEST(Event, StringInLocalTime) {
  // A fixed zone two hours east of UTC shows that the line is in local time.
  korvex::testing::SetEnv("TZ", "KVX-02");
  korvex::testing::ReloadTimeZone();
  const Event e{.Time = tervik::Time::Date(2024, 3, 5, 22, 8, 9, 45'999'999),
                .Module = "Device",
                .Level = Level::Warn,
                .Message = "Port closed"};
  EXPECT_EQ(e.String(), "2024-03-06 00:08:09.045 [Device] [WARN] Port closed");
  korvex::testing::SetEnv("TZ", nullptr);
  korvex::testing::ReloadTimeZone();
}

TEST(Event, LevelNames) {
  EXPECT_EQ(LevelName(Level::Info), "INFO");
  EXPECT_EQ(LevelName(Level::Warn), "WARN");
  EXPECT_EQ(LevelName(Level::Error), "ERROR");
  EXPECT_EQ(LevelName(static_cast<Level>(3)), "UNKNOWN");
}

}  // namespace
}  // namespace korvex::applog
