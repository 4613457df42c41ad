#include "tervik/base/strconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tervik {
namespace {

struct FloatCase {
  std::string in;
  std::string want;  // FormatFloat of the result, or "" for an error
  const Error* err = nullptr;
};

TEST(ParseFloat, GoTable) {
  // From Go's strconv atof_test.go (input, %v of the value, error).
  const FloatCase cases[] = {
      {"", "", &ErrSyntax},
      {"1", "1"},
      {"+1", "1"},
      {"1x", "", &ErrSyntax},
      {"1.1.", "", &ErrSyntax},
      {"1e23", "1e+23"},
      {"1E23", "1e+23"},
      {"100000000000000000000000", "1e+23"},
      {"1e-100", "1e-100"},
      {"123456700", "1.234567e+08"},
      {"99999999999999974834176", "9.999999999999997e+22"},
      {"100000000000000000000001", "1.0000000000000001e+23"},
      {"100000000000000016777216", "1.0000000000000003e+23"},
      {"-1", "-1"},
      {"-0.1", "-0.1"},
      {"-0", "-0"},
      {"1e-20", "1e-20"},
      {"625e-3", "0.625"},
      {".5", "0.5"},
      {"5.", "5"},
      {"0x1p0", "1"},
      {"0x1p-1", "0.5"},
      {"0x1ep-1", "15"},
      {"-0x1_ep-1", "-15"},
      {"0x1p-200", "6.223015277861142e-61"},
      {"0x1fFe2.P0", "131042"},
      {"0x0.fp4", "15"},
      {"0x1e2", "", &ErrSyntax},
      {"1p2", "", &ErrSyntax},
      {"0e+01234567890123456789", "0"},
      {"-0.00e-01234567890123456789", "-0"},
      {"0x0p+01234567890123456789", "0"},
      {"-0e348", "-0"},
      {"nan", "NaN"},
      {"NAN", "NaN"},
      {"inf", "+Inf"},
      {"-Inf", "-Inf"},
      {"+INFINITY", "+Inf"},
      {"infx", "", &ErrSyntax},
      {"infinit", "", &ErrSyntax},
      {"+nan", "", &ErrSyntax},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"0x1.fffffffffffffp1023", "1.7976931348623157e+308"},
      {"0x.1fffffffffffffp1027", "1.7976931348623157e+308"},
      {"1.7976931348623159e308", "", &ErrRange},
      {"-1.7976931348623159e308", "", &ErrRange},
      {"0x1p1024", "", &ErrRange},
      {"0x1.fffffffffffff8p1023", "", &ErrRange},
      {"1.7976931348623158e308", "1.7976931348623157e+308"},
      {"1e400000", "", &ErrRange},
      {"1e+4294967296", "", &ErrRange},
      {"0x1p+18446744073709551616", "", &ErrRange},
      {"5e-324", "5e-324"},
      {"3e-324", "5e-324"},
      {"2e-324", "0"},
      {"1e-350", "0"},
      {"-1e-400000", "-0"},
      {"1e-4294967296", "0"},
      {"0x1p-4294967296", "0"},
      {"0x0.00000003456788p-1022", "1.694649e-317"},
      {"0x0.0000000345678800000000000000000000000001p-1022", "1.6946496e-317"},
      {"0x0.00000000000008p-1022", "0"},
      {"0x1.fffffffffffff8p-1022", "4.450147717014403e-308"},
      {"1e", "", &ErrSyntax},
      {"1e-", "", &ErrSyntax},
      {".e-1", "", &ErrSyntax},
      {std::string("1\x00.2", 4), "", &ErrSyntax},
      {"0x", "", &ErrSyntax},
      {"0x.", "", &ErrSyntax},
      {"0x1", "", &ErrSyntax},
      {"0x1p", "", &ErrSyntax},
      {"0x.1p-2", "0.015625"},
      {"2.2250738585072012e-308", "2.2250738585072014e-308"},
      {"2.2250738585072011e-308", "2.225073858507201e-308"},
      {"2." + std::string(4000, '2') + "e+1", "22.22222222222222"},
      {"0x2." + std::string(4000, '2') + "p221", "7.18931911124017e+66"},
      {"1.00000000000000011102230246251565404236316680908203125", "1"},
      {"1.00000000000000011102230246251565404236316680908203125" + std::string(10000, '0') + "1",
       "1.0000000000000002"},
      {"1090544144181609348671888949248", "1.0905441441816093e+30"},
      {"1_23.50_0_0e+1_2", "1.235e+14"},
      {"-_123.5e+12", "", &ErrSyntax},
      {"1__23.5e+12", "", &ErrSyntax},
      {"123_.5e+12", "", &ErrSyntax},
      {"123._5e+12", "", &ErrSyntax},
      {"123.5e_+12", "", &ErrSyntax},
      {"123.5e+12_", "", &ErrSyntax},
      {"0x_1_2.3_4_5p+1_2", "74565"},
      {"_0x12.345p+12", "", &ErrSyntax},
      {"0x12.345p+_12", "", &ErrSyntax},
      {" 1", "", &ErrSyntax},
      {"1 ", "", &ErrSyntax},
  };
  for (const FloatCase& c : cases) {
    const std::string label = c.in.size() > 60 ? c.in.substr(0, 60) + "..." : c.in;
    Result<double> got = ParseFloat(c.in);
    if (c.err) {
      ASSERT_FALSE(got.has_value()) << label << " gave " << FormatFloat(*got);
      EXPECT_TRUE(Is(got.error(), *c.err)) << label << ": " << got.error().Text();
    } else {
      ASSERT_TRUE(got.has_value()) << label << ": " << got.error().Text();
      EXPECT_EQ(FormatFloat(*got), c.want) << label;
    }
  }
}

TEST(ParseFloat, ErrorTextsQuoteInput) {
  EXPECT_EQ(ParseFloat("1x").error().Text(), "strconv.ParseFloat: parsing \"1x\": invalid syntax");
  EXPECT_EQ(ParseFloat("1e400").error().Text(),
            "strconv.ParseFloat: parsing \"1e400\": value out of range");
  EXPECT_EQ(ParseFloat("a\tb\xff").error().Text(),
            "strconv.ParseFloat: parsing \"a\\tb\\xff\": invalid syntax");
}

TEST(ParseFloat, SubnormalsAndSignedZero) {
  EXPECT_EQ(*ParseFloat("4.9406564584124654e-324"), std::numeric_limits<double>::denorm_min());
  EXPECT_TRUE(std::signbit(*ParseFloat("-0")));
  EXPECT_TRUE(std::signbit(*ParseFloat("-1e-400")));
  EXPECT_TRUE(std::isnan(*ParseFloat("NaN")));
}

TEST(ParseInt, GoTable) {
  struct Case {
    std::string_view in;
    int base;
    int bitSize;
    std::int64_t want;
    const Error* err;
  };
  const Case cases[] = {
      {"0", 10, 64, 0, nullptr},
      {"-0", 10, 64, 0, nullptr},
      {"+12345", 10, 64, 12345, nullptr},
      {"-98765", 10, 64, -98765, nullptr},
      {"9223372036854775807", 10, 64, INT64_MAX, nullptr},
      {"-9223372036854775808", 10, 64, INT64_MIN, nullptr},
      {"9223372036854775808", 10, 64, 0, &ErrRange},
      {"-9223372036854775809", 10, 64, 0, &ErrRange},
      {"2147483647", 10, 32, 2147483647, nullptr},
      {"-2147483648", 10, 32, -2147483648LL, nullptr},
      {"2147483648", 10, 32, 0, &ErrRange},
      {"12345x", 10, 64, 0, &ErrSyntax},
      {"", 10, 64, 0, &ErrSyntax},
      {"-", 10, 64, 0, &ErrSyntax},
      {"+-1", 10, 64, 0, &ErrSyntax},
      {"1_000", 10, 64, 0, &ErrSyntax},  // underscores only with base 0
      {"0x_1_2", 0, 64, 0x12, nullptr},
      {"-0b1010", 0, 64, -10, nullptr},
      {"0o17", 0, 64, 15, nullptr},
      {"017", 0, 64, 15, nullptr},
      {"0x", 0, 64, 0, &ErrSyntax},
      {"08", 0, 64, 0, &ErrSyntax},
      {"1__2", 0, 64, 0, &ErrSyntax},
      {"_12", 0, 64, 0, &ErrSyntax},
      {"12_", 0, 64, 0, &ErrSyntax},
      {"-_12", 0, 64, 0, &ErrSyntax},
      {"0_12", 0, 64, 012, nullptr},
      {"zz", 36, 64, 35 * 36 + 35, nullptr},
      {"7fffffff", 16, 0, 0x7fffffff, nullptr},
  };
  for (const Case& c : cases) {
    Result<std::int64_t> got = ParseInt(c.in, c.base, c.bitSize);
    if (c.err) {
      ASSERT_FALSE(got.has_value()) << c.in;
      EXPECT_TRUE(Is(got.error(), *c.err)) << c.in << ": " << got.error().Text();
    } else {
      ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().Text();
      EXPECT_EQ(*got, c.want) << c.in;
    }
  }
}

TEST(ParseInt, ErrorTexts) {
  EXPECT_EQ(ParseInt("-12x").error().Text(), "strconv.ParseInt: parsing \"-12x\": invalid syntax");
  EXPECT_EQ(ParseInt("-9223372036854775809").error().Text(),
            "strconv.ParseInt: parsing \"-9223372036854775809\": value out of range");
  EXPECT_EQ(ParseInt("1", 1).error().Text(), "strconv.ParseInt: parsing \"1\": invalid base 1");
  EXPECT_EQ(ParseInt("1", 10, 65).error().Text(),
            "strconv.ParseInt: parsing \"1\": invalid bit size 65");
  EXPECT_EQ(ParseUint("-1").error().Text(), "strconv.ParseUint: parsing \"-1\": invalid syntax");
  EXPECT_EQ(Atoi("").error().Text(), "strconv.Atoi: parsing \"\": invalid syntax");
  EXPECT_EQ(Atoi("3000000000").error().Text(),
            "strconv.Atoi: parsing \"3000000000\": value out of range");
}

TEST(ParseUint, Limits) {
  EXPECT_EQ(*ParseUint("18446744073709551615"), UINT64_MAX);
  EXPECT_TRUE(Is(ParseUint("18446744073709551616").error(), ErrRange));
  EXPECT_EQ(*ParseUint("255", 10, 8), 255u);
  EXPECT_TRUE(Is(ParseUint("256", 10, 8).error(), ErrRange));
  EXPECT_EQ(*ParseUint("0xFF", 0), 255u);
  EXPECT_EQ(*Atoi("-42"), -42);
}

TEST(FormatFloat, GoVerbV) {
  struct Case {
    double in;
    std::string_view want;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {100000, "100000"},
      {123456, "123456"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {1e21, "1e+21"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1e-05"},
      {1e-7, "1e-07"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {1.0 / 3, "0.3333333333333333"},
      {123.456, "123.456"},
      {1e100, "1e+100"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.in), c.want);
}

TEST(Quote, GoTable) {
  struct Case {
    std::string_view in, want;
  };
  // From Go's quote_test.go quotetests, plus single runes around the printable approximation.
  const Case cases[] = {
      {"\a\b\f\r\n\t\v", R"("\a\b\f\r\n\t\v")"},
      {"\\", R"("\\")"},
      {"\"", R"("\"")"},
      {"abc\xff"
       "def",
       R"("abc\xffdef")"},
      {"\u263a", "\"\u263a\""},
      {"\U0010ffff", R"("\U0010ffff")"},
      {"\x04", R"("\x04")"},
      {"!\u00a0!\u2000!\u3000!", R"("!\u00a0!\u2000!\u3000!")"},
      {"\x7f", R"("\x7f")"},
      {std::string_view("\0", 1), R"("\x00")"},
      {"\u0085", R"("\u0085")"},
      {"\u00ad\u200b\ufeff", R"("\u00ad\u200b\ufeff")"},
      {"\ue000", R"("\ue000")"},
      {"\U000e0001", R"("\U000e0001")"},
      {"\ufffd", "\"\ufffd\""},               // a real U+FFFD is printable
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // surrogate bytes are invalid UTF-8
      {"µs é 日本 \U0001F600", "\"µs é 日本 \U0001F600\""},
      {"'", R"("'")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want);
}

TEST(Unquote, InvertsQuoteAndRejectsBadEscapes) {
  for (std::string_view s : {"", "COM3", "a\"b\\c", "tab\there\n", "\x01\x7f", "caf\xc3\xa9",
                             "\xff\xfe", "\xe2\x80\x8b", "\xf0\x9f\x98\x80"}) {
    auto back = Unquote(Quote(s));
    ASSERT_TRUE(back.has_value()) << Quote(s);
    EXPECT_EQ(*back, s);
  }
  EXPECT_EQ(Unquote(R"("\101\x42\u00e9\U0001F600")").value(), "AB\xc3\xa9\xf0\x9f\x98\x80");
  for (std::string_view bad : {"", "\"", "abc", "\"abc", "\"a\"b\"", R"("\q")", R"("\x4")",
                               R"("\400")", R"("\ud800")", R"("\U00110000")", "\"a\nb\"",
                               R"("\")", R"("\'")"}) {
    auto r = Unquote(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_TRUE(Is(r.error(), ErrSyntax));
  }
}

}  // namespace
}  // namespace tervik
