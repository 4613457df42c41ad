/*
 * Tests Time against results Go gives: how the zero value behaves, date normalisation, monotonic
 * versus wall-clock arithmetic and saturation, and RFC 3339 formatting in UTC and in fixed local
 * zones. Parsing is tested for Go's exact error texts and for a format-then-parse round trip.
 * Local-zone cases run inside LocalZone, which sets TZ for one block and restores the previous
 * setting afterwards.
 */
#include "tervik/base/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/os.h"

namespace tervik {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// Runs a test body in a fixed local zone, restoring the process's zone afterwards.
class LocalZone {
 public:
  // Records whether TZ was set at all, so the destructor can tell an absent TZ from one holding
  // text and pass null for the former.
  explicit LocalZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) {
      saved_ = old;
      hadTZ_ = true;
    }
    korvex::testing::SetEnv("TZ", tz);
    // Reloads after the change so the local-time calls in the block use the new zone.
    korvex::testing::ReloadTimeZone();
  }
  ~LocalZone() {
    korvex::testing::SetEnv("TZ", hadTZ_ ? saved_.c_str() : nullptr);
    korvex::testing::ReloadTimeZone();
  }

 private:
  std::string saved_;
  bool hadTZ_ = false;
};

TEST(Time, ZeroIsUnknownAndFirst) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_FALSE(Time::FromUnixNano(0).IsZero());
  EXPECT_TRUE(zero.Add(hours(1)).IsZero());
  // The zero Time's wall value is INT64_MIN, below every other instant, and Add leaves it zero.
  EXPECT_TRUE(zero.Before(Time::FromUnixNano(INT64_MIN + 1)));
  EXPECT_FALSE(Time::Now().IsZero());
}

TEST(Time, DateNormalisesLikeGo) {
  // 2006-01-02T22:04:05Z, the instant the formatting and parsing cases below are built on.
  EXPECT_EQ(Time::Date(2006, 1, 2, 22, 4, 5, 0).Unix(), 1136239445);
  EXPECT_EQ(Time::Date(2023, 13, 1, 0, 0, 0, 0), Time::Date(2024, 1, 1, 0, 0, 0, 0));
  // Day 0 of March is the last day of February, which is the 29th in 2024.
  EXPECT_EQ(Time::Date(2024, 3, 0, 0, 0, 0, 0), Time::Date(2024, 2, 29, 0, 0, 0, 0));
  // A negative nanosecond borrows from the second before the epoch.
  EXPECT_EQ(Time::Date(1970, 1, 1, 0, 0, 0, -1).UnixNano(), -1);
  EXPECT_EQ(Time::Date(1980, 1, 6, 0, 0, 0, 0).Unix(), 315964800);  // GPS epoch
}

TEST(Time, SubAndAddUseMonotonicWhenBothHaveIt) {
  const Time a = Time::Now();
  // b carries a's monotonic reading shifted by 5s, so Sub and Before compare steady-clock values.
  const Time b = a.Add(seconds(5));
  EXPECT_TRUE(b.HasMonotonic());
  EXPECT_EQ(b.Sub(a), seconds(5));
  EXPECT_TRUE(a.Before(b));
  // A stored copy loses the monotonic reading and falls back to wall-clock arithmetic.
  const Time stored = Time::FromUnixNano(b.UnixNano() + 1000);
  // `stored` has no monotonic reading, so the difference comes from the wall clocks: 5s plus 1000
  // ns.
  EXPECT_EQ(stored.Sub(a), seconds(5) + std::chrono::nanoseconds(1000));
  EXPECT_EQ(b.StripMonotonic(), Time::FromUnixNano(b.UnixNano()));
  // The true difference exceeds int64, so Sub saturates.
  EXPECT_EQ(Time::FromUnixNano(INT64_MAX).Sub(Time::FromUnixNano(-10)), Duration::max());
  EXPECT_GE(Since(a).count(), 0);
}

TEST(FormatRFC3339Nano, UTC) {
  struct Case {
    std::int64_t ns;
    std::string_view want;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1136239445999999999, "2006-01-02T22:04:05.999999999Z"},
      {1136239445100000000, "2006-01-02T22:04:05.1Z"},
      {1136239445000001000, "2006-01-02T22:04:05.000001Z"},
      {-1, "1969-12-31T23:59:59.999999999Z"},
      {951782400000000000, "2000-02-29T00:00:00Z"},
      {4102444800000000000, "2100-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRFC3339Nano(Time::FromUnixNano(c.ns), true), c.want);
}

TEST(FormatRFC3339Nano, LocalOffsets) {
  const Time t = Time::FromUnixNano(1136239445123000000);
  {
    LocalZone zone("IST-5:30");
    // The POSIX zone IST-5:30 is five and a half hours east of UTC, so 22:04:05Z becomes 03:34:05
    // the next day.
    EXPECT_EQ(FormatRFC3339Nano(t, false), "2006-01-03T03:34:05.123+05:30");
    EXPECT_EQ(FormatStrftime(t, "%Y-%m-%d %H:%M:%S", false), "2006-01-03 03:34:05");
  }
  {
    LocalZone zone("MST7");
    EXPECT_EQ(FormatRFC3339Nano(t, false), "2006-01-02T15:04:05.123-07:00");
    CivilTime c = Civil(t, false);
    EXPECT_EQ(c.offsetSeconds, -7 * 3600);
    // 15:04 in MST is still Monday the 2nd, the second day of the year.
    EXPECT_EQ(c.weekday, 1);  // Monday
    EXPECT_EQ(c.yearDay, 2);
  }
  {
    LocalZone zone("UTC0");
    // A zero local offset prints Z, not +00:00.
    EXPECT_EQ(FormatRFC3339Nano(t, false), "2006-01-02T22:04:05.123Z");
  }
  EXPECT_EQ(FormatStrftime(t, "%H:%M", true), "22:04");
}

TEST(ParseRFC3339, Accepts) {
  struct Case {
    std::string_view in;
    std::int64_t ns;
  };
  const Case cases[] = {
      {"2006-01-02T15:04:05-07:00", 1136239445000000000},
      {"2006-01-02T22:04:05Z", 1136239445000000000},
      {"2006-01-03T03:34:05.123+05:30", 1136239445123000000},
      {"2006-01-02T22:04:05.999999999Z", 1136239445999999999},
      {"2006-01-02T22:04:05.1234567891Z", 1136239445123456789},
      {"1969-12-31T23:59:59.5Z", -500000000},
      {"2024-02-29T00:00:00Z", 1709164800000000000},
  };
  for (const Case& c : cases) {
    Result<Time> got = ParseRFC3339(c.in);
    ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().Text();
    EXPECT_EQ(got->UnixNano(), c.ns) << c.in;
    EXPECT_FALSE(got->HasMonotonic());
  }
  const Time now = Time::Now();
  // Parsing the printed text back gives the same wall reading to the nanosecond.
  EXPECT_EQ(ParseRFC3339(FormatRFC3339Nano(now, false))->UnixNano(), now.UnixNano());
}

TEST(ParseRFC3339, GoErrorTexts) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"x", R"(parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006")"},
      {"2006-01-02 15:04:05Z",
       R"(parsing time "2006-01-02 15:04:05Z" as "2006-01-02T15:04:05Z07:00": cannot parse " 15:04:05Z" as "T")"},
      {"2006-01-02T15:04:05",
       R"(parsing time "2006-01-02T15:04:05" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "Z07:00")"},
      {"2006-13-02T15:04:05Z", R"(parsing time "2006-13-02T15:04:05Z": month out of range)"},
      {"2006-02-30T15:04:05Z", R"(parsing time "2006-02-30T15:04:05Z": day out of range)"},
      {"2006-01-02T24:04:05Z", R"(parsing time "2006-01-02T24:04:05Z": hour out of range)"},
      {"2006-01-02T15:04:05Zjunk",
       R"(parsing time "2006-01-02T15:04:05Zjunk": extra text: "junk")"},
  };
  // Each text names either the unread rest and the layout element expected there, or the first
  // field out of range.
  for (const Case& c : cases) {
    Result<Time> got = ParseRFC3339(c.in);
    ASSERT_FALSE(got.has_value()) << c.in;
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

}  // namespace
}  // namespace tervik
