// Inputs the fuzzers found that once broke dataset loading, run through the fuzzers' own entry
// code, and the date limits those inputs showed (RTKLIB time stamps, receiver dates).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "fuzz/dataset_entry.h"
#include "fuzz/regression_inputs.h"
#include "internal/source/dataset_pos.h"
#include "internal/source/utc_clock.h"
#include "tervik/protocol/nmea/sentence.h"

namespace korvex::source {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

TEST(DatasetFuzzRegression, POSInputsFailWithTheirReason) {
  // A time stamp a tervik::Time cannot hold once overflowed its nanosecond count.
  const std::map<std::string, std::string> reasons = {
      {"year_1011_before_time_range", "invalid timestamp"},
  };
  auto inputs = fuzz::RegressionInputs(KORVEX_SOURCE_DIR, "dataset_pos");
  ASSERT_EQ(inputs.size(), reasons.size());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    std::vector<std::string> errors;
    fuzz::DatasetPOSEntry(input.bytes, &errors);
    ASSERT_TRUE(reasons.contains(input.name));
    EXPECT_THAT(errors, Contains(HasSubstr(reasons.at(input.name))));
  }
}

TEST(DatasetFuzzRegression, StreamInputsLoad) {
  // A ZDA sentence dated in the year 201 once overflowed the date's time; it is now no date.
  auto inputs = fuzz::RegressionInputs(KORVEX_SOURCE_DIR, "dataset_stream");
  ASSERT_EQ(inputs.size(), 1u);
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    std::vector<std::string> errors;
    fuzz::DatasetStreamEntry(input.bytes, &errors);
    EXPECT_THAT(errors, ::testing::IsEmpty());
  }
}

TEST(DatasetFuzzRegression, ReceiverDatesOutsideTheTimeRangeAreNone) {
  auto date = [](std::string_view line) {
    tervik::nmea::ParsedSentence parsed = tervik::nmea::ParseNMEA(line);
    EXPECT_FALSE(parsed.err) << line;
    return ReceiverDate(parsed.sentence);
  };
  EXPECT_TRUE(date("$GPZDA,194058.00,07,09,201,8000,0").IsZero());
  EXPECT_TRUE(date("$GPZDA,194058.00,07,09,-2147483648,00,00").IsZero());
  EXPECT_TRUE(date("$GPZDA,194058.00,01,01,1677,00,00").IsZero());
  EXPECT_TRUE(date("$GPZDA,194058.00,31,12,2262,00,00").IsZero());
  EXPECT_EQ(date("$GPZDA,194058.00,01,01,1678,00,00"), tervik::Time::Date(1678, 1, 1, 0, 0, 0, 0));
  EXPECT_EQ(date("$GPZDA,194058.00,31,12,2261,00,00"), tervik::Time::Date(2261, 12, 31, 0, 0, 0, 0));
}

TEST(DatasetFuzzRegression, POSTimeStampsOutsideTheTimeRangeAreInvalid) {
  struct Case {
    std::string_view date, time;
    bool valid;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"1677/12/31", "23:59:59.000", false},
           {"1678/01/01", "00:00:00.000", true},
           {"2261/12/31", "23:59:59.999", true},
           {"2262/01/01", "00:00:00.000", false},
           {"9999/12/31", "23:59:59.000", false},
           {"14726", "604799.999", true},  // 2262-04-04, the last whole week a Time holds
           {"14727", "0.000", false},
           {"99999", "1.000", false},
       }) {
    SCOPED_TRACE(std::string(c.date) + " " + std::string(c.time));
    EXPECT_EQ(detail::posTimestamp(c.date, c.time).has_value(), c.valid);
  }
}

}  // namespace
}  // namespace korvex::source
