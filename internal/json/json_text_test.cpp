#include "internal/json/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace korvex::json {
namespace {

TEST(JSONText, ShortestNumbersAndEscapedMarkup) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{0.1, "0.1"},     {2.0, "2"},         {-0.5, "-0.5"},
               {1e-7, "1e-7"},   {1.5e-10, "1.5e-10"}, {0.000001, "0.000001"},
               {1e21, "1e+21"},  {1e20, "100000000000000000000"},
               {123456789.125, "123456789.125"}, {0.000012345, "0.000012345"}};
  for (const Case& c : cases) EXPECT_EQ(Number(c.v), c.want) << c.want;
  nlohmann::ordered_json j{{"a<b>&", 2.0}, {"n", 3}, {"x", {1e-7, 0.25}}};
  EXPECT_EQ(Text(j),
            "{\n  \"a\\u003cb\\u003e\\u0026\": 2,\n  \"n\": 3,\n  \"x\": [\n    1e-7,\n    0.25\n  ]\n}\n");
}

// A file name or receiver text that is not UTF-8 must not lose the whole file.
TEST(JSONText, TextThatIsNotUTF8IsReplaced) {
  const nlohmann::ordered_json j{{"path", "/data/r\xE9sum\xE9.pos"}, {"digits", "1.5 \"2\""}};
  EXPECT_EQ(Text(j), "{\n  \"path\": \"/data/r\xEF\xBF\xBDsum\xEF\xBF\xBD.pos\",\n  \"digits\": \"1.5 \\\"2\\\"\"\n}\n");
}

}  // namespace
}  // namespace korvex::json
