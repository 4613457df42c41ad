/*
 * Checks FormatDuration and ParseDuration against tables of Go cases covering every unit,
 * fractions, signs and both int64 extremes, then the exact error texts including byte-wise
 * quoting, and finally that formatted values parse back to the same count. The extremes probe the
 * unsigned magnitude arithmetic at its 2^63 boundary from both sides.
 */
#include "tervik/base/duration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tervik {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr Duration kMax = Duration(INT64_MAX);
// INT64_MIN has no positive counterpart, so it exercises the unsigned negation in both functions.
constexpr Duration kMin = Duration(INT64_MIN);

TEST(FormatDuration, GoTable) {
  // Go's time_test.go durationTests, plus the shapes the system writes.
  struct Case {
    std::string_view want;
    Duration d;
  };
  // "4m5.001s" and "8m0.000000001s" show zeros kept inside a fraction, and "1h0m0s" shows empty
  // minute and second fields still written.
  const Case cases[] = {
      {"0s", Duration(0)},
      {"1ns", nanoseconds(1)},
      {"1.1µs", nanoseconds(1100)},
      {"2.2ms", microseconds(2200)},
      {"3.3s", milliseconds(3300)},
      {"4m5s", minutes(4) + seconds(5)},
      {"4m5.001s", minutes(4) + milliseconds(5001)},
      {"5h6m7.001s", hours(5) + minutes(6) + milliseconds(7001)},
      {"8m0.000000001s", minutes(8) + nanoseconds(1)},
      {"2562047h47m16.854775807s", kMax},
      {"-2562047h47m16.854775808s", kMin},
      {"1.5µs", nanoseconds(1500)},
      {"250ms", milliseconds(250)},
      {"15s", seconds(15)},
      {"1m30s", seconds(90)},
      {"1h0m0s", hours(1)},
      {"-2s", seconds(-2)},
      {"-1ns", nanoseconds(-1)},
      {"999ms", milliseconds(999)},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want);
}

TEST(ParseDuration, GoTable) {
  struct Case {
    std::string_view in;
    Duration want;
  };
  // "9007199254740993ns" is 2^53+1, which a double cannot hold, so it shows integer parts stay in
  // integer arithmetic; the microsecond and mixed-unit forms reach kMax exactly; overlong hour
  // fractions only lose precision instead of failing.
  const Case cases[] = {
      {"0", Duration(0)},
      {"5s", seconds(5)},
      {"1478s", seconds(1478)},
      {"-5s", seconds(-5)},
      {"+5s", seconds(5)},
      {"-0", Duration(0)},
      {"+0", Duration(0)},
      {"5.0s", seconds(5)},
      {"5.6s", milliseconds(5600)},
      {"5.s", seconds(5)},
      {".5s", milliseconds(500)},
      {"1.0040s", milliseconds(1004)},
      {"100.00100s", milliseconds(100001)},
      {"10ns", nanoseconds(10)},
      {"11us", microseconds(11)},
      {"12µs", microseconds(12)},
      {"12μs", microseconds(12)},
      {"13ms", milliseconds(13)},
      {"15m", minutes(15)},
      {"16h", hours(16)},
      {"3h30m", hours(3) + minutes(30)},
      {"10.5s4m", minutes(4) + milliseconds(10500)},
      {"-2m3.4s", -(minutes(2) + milliseconds(3400))},
      {"1h2m3s4ms5us6ns",
       hours(1) + minutes(2) + seconds(3) + milliseconds(4) + microseconds(5) + nanoseconds(6)},
      {"39h9m14.425s", hours(39) + minutes(9) + milliseconds(14425)},
      {"52763797000ns", nanoseconds(52763797000)},
      {"0.3333333333333333333h", minutes(20)},
      {"9007199254740993ns", nanoseconds((int64_t{1} << 53) + 1)},
      {"9223372036854775807ns", kMax},
      {"9223372036854775.807us", kMax},
      {"9223372036s854ms775us807ns", kMax},
      {"-9223372036854775808ns", kMin},
      {"-9223372036854775.808us", kMin},
      {"-2562047h47m16.854775808s", kMin},
      {"0.100000000000000000000h", minutes(6)},
      {"0.830103483285477580700h", minutes(49) + seconds(48) + nanoseconds(372539827)},
  };
  for (const Case& c : cases) {
    Result<Duration> got = ParseDuration(c.in);
    // ASSERT stops at the first rejected input and prints the parse error with it.
    ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().Text();
    EXPECT_EQ(got->count(), c.want.count()) << c.in;
  }
}

TEST(ParseDuration, GoErrors) {
  struct Case {
    std::string_view in, want;
  };
  // "9223372036854775808ns" is 2^63, accepted as a magnitude but rejected as positive, while its
  // negative parses; the ...809 and ...810 inputs fail in the digit loop; "9223372036854776us" and
  // "3000000h" overflow at the unit multiplication; invalid bytes are escaped one byte each.
  const Case cases[] = {
      {"", R"(time: invalid duration "")"},
      {"3", R"(time: missing unit in duration "3")"},
      {"-", R"(time: invalid duration "-")"},
      {"s", R"(time: invalid duration "s")"},
      {".", R"(time: invalid duration ".")"},
      {"-.", R"(time: invalid duration "-.")"},
      {".s", R"(time: invalid duration ".s")"},
      {"+.s", R"(time: invalid duration "+.s")"},
      {"1d", R"(time: unknown unit "d" in duration "1d")"},
      {"1.5x2s", R"(time: unknown unit "x" in duration "1.5x2s")"},
      {"\x85\x85", R"(time: invalid duration "\x85\x85")"},
      {"\xff"
       "ff",
       R"(time: invalid duration "\xffff")"},
      {"hello \xff"
       "ff world",
       R"(time: invalid duration "hello \xffff world")"},
      {"\uFFFD", R"(time: invalid duration "\xef\xbf\xbd")"},
      {"1µx", R"(time: unknown unit "\xc2\xb5x" in duration "1\xc2\xb5x")"},
      {"9223372036854775810ns", R"(time: invalid duration "9223372036854775810ns")"},
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"-9223372036854775809ns", R"(time: invalid duration "-9223372036854775809ns")"},
      {"9223372036854776us", R"(time: invalid duration "9223372036854776us")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
      {"9223372036854775.808us", R"(time: invalid duration "9223372036854775.808us")"},
      {"9223372036854ms775us808ns", R"(time: invalid duration "9223372036854ms775us808ns")"},
  };
  for (const Case& c : cases) {
    Result<Duration> got = ParseDuration(c.in);
    ASSERT_FALSE(got.has_value()) << c.in;
    // The whole message is compared, so both the kind of error and the quoting of the input are
    // checked.
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

TEST(Duration, RoundTrip) {
  // Covers 999ns staying in ns, 1001ns in µs, 123456789ns in ms, 3723000000001ns as
  // 1h2m3.000000001s, a small negative value and both extremes.
  for (int64_t ns : {int64_t{1}, int64_t{999}, int64_t{1001}, int64_t{123456789},
                     int64_t{3723000000001}, INT64_MAX, INT64_MIN, int64_t{-7}}) {
    Result<Duration> back = ParseDuration(FormatDuration(Duration(ns)));
    ASSERT_TRUE(back.has_value()) << ns;
    // The parsed count must match exactly, so neither direction may lose a nanosecond.
    EXPECT_EQ(back->count(), ns);
  }
}

}  // namespace
}  // namespace tervik
