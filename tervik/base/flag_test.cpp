/*
 * Tests that FlagSet behaves like Go's flag package: every value kind parsed from one argument
 * list, where parsing stops and what terminators leave in Args, the exact error and help texts,
 * the PrintDefaults listing, Set, aborting on redefinition, and ParseBool's spellings. Some tests
 * call Parse several times on one FlagSet, so values from an earlier call carry into later checks.
 */
#include "tervik/base/flag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tervik/base/strconv.h"

namespace tervik {
namespace {

using namespace std::chrono_literals;

// Covers one and two dashes, "=" and separate values, Go integer prefixes and a repeated Func
// flag. Parsing stops at "file1", so the later "-n 7" stays in Args and n keeps the 16 from
// "--n=0x10".
TEST(FlagSet, ParsesEveryFormAndStopsAtFirstArgument) {
  FlagSet fs("test");
  bool* verbose = fs.Bool("v", false, "verbose");
  bool quiet = true;
  fs.BoolVar(&quiet, "quiet", true, "quiet");
  std::string* in = fs.String("in", "serial://ttyUSB0:115200", "input");
  int* n = fs.Int("n", 1, "count");
  std::int64_t* big = fs.Int64("big", 0, "big");
  double* scale = fs.Float64("scale", 1, "scale");
  Duration* dur = fs.Duration("duration", 0s, "how long");
  std::vector<std::string> seen;
  fs.Func("tag", "repeatable", [&](std::string_view v) {
    seen.emplace_back(v);
    return Error();
  });

  // String stores the default before any Parse, and Parsed stays false until Parse runs.
  EXPECT_EQ(*in, "serial://ttyUSB0:115200");
  EXPECT_FALSE(fs.Parsed());
  Error err = fs.Parse({"-v", "--quiet=false", "-in", "tcpcli://host:2101", "--n=0x10", "-big",
                        "-9000000000", "-scale=1.5e3", "-duration", "1m30s", "-tag", "a", "-tag=b",
                        "file1", "-n", "7"});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(fs.Parsed());
  EXPECT_TRUE(*verbose);
  EXPECT_FALSE(quiet);
  EXPECT_EQ(*in, "tcpcli://host:2101");
  EXPECT_EQ(*n, 16);
  // -9000000000 does not fit int but fits Int64. Because -big is not boolean, the next argument is
  // taken as its value even though it starts with a dash.
  EXPECT_EQ(*big, -9000000000);
  EXPECT_EQ(*scale, 1500);
  EXPECT_EQ(*dur, 90s);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fs.Args(), (std::vector<std::string>{"file1", "-n", "7"}));
  EXPECT_EQ(fs.NArg(), 3u);
  EXPECT_EQ(fs.Arg(0), "file1");
  EXPECT_EQ(fs.Arg(3), "");
  EXPECT_TRUE(fs.IsSet("in"));
  EXPECT_FALSE(fs.IsSet("nope"));
}

TEST(FlagSet, TerminatorsAndBooleansDoNotEatArguments) {
  FlagSet fs("test");
  bool* b = fs.Bool("b", false, "");
  // A boolean never takes the next argument as its value, so "x" ends the flags and the second
  // "-b" is left in Args.
  ASSERT_FALSE(fs.Parse({"-b", "x", "-b"}));
  EXPECT_TRUE(*b);
  EXPECT_EQ(fs.Args(), (std::vector<std::string>{"x", "-b"}));

  // "--" is consumed as the terminator, but a lone "-" is not a flag and stays as the first
  // argument.
  ASSERT_FALSE(fs.Parse({"--", "-b"}));
  EXPECT_EQ(fs.Args(), (std::vector<std::string>{"-b"}));
  ASSERT_FALSE(fs.Parse({"-", "-b"}));
  EXPECT_EQ(fs.Args(), (std::vector<std::string>{"-", "-b"}));
  ASSERT_FALSE(fs.Parse({"-b=false"}));
  EXPECT_FALSE(*b);
  ASSERT_FALSE(fs.Parse({"-b=T"}));
  EXPECT_TRUE(*b);

  // The argc/argv overload skips argv[0], the program name.
  const char* argv[] = {"prog", "-b=0", "rest"};
  ASSERT_FALSE(fs.Parse(3, argv));
  EXPECT_FALSE(*b);
  EXPECT_EQ(fs.Args(), (std::vector<std::string>{"rest"}));
}

TEST(FlagSet, GoErrorTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string_view want;
  };
  // Each case gets a fresh FlagSet. "--x=1" is reported as -x because the dashes and the value are
  // stripped. 3000000000 is beyond int's range, 1e400 overflows a double, "10" has no duration
  // unit, and Func's error text follows the flag name.
  const Case cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--x=1"}, "flag provided but not defined: -x"},
      {{"-n"}, "flag needs an argument: -n"},
      {{"-n", "abc"}, R"(invalid value "abc" for flag -n: parse error)"},
      {{"-n=3000000000"}, R"(invalid value "3000000000" for flag -n: value out of range)"},
      {{"-f", "1e400"}, R"(invalid value "1e400" for flag -f: value out of range)"},
      {{"-d", "10"}, R"(invalid value "10" for flag -d: parse error)"},
      {{"-b=maybe"}, R"(invalid boolean value "maybe" for -b: parse error)"},
      {{"-fn", "bad"}, R"(invalid value "bad" for flag -fn: no good)"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
  };
  for (const Case& c : cases) {
    FlagSet fs("test");
    fs.Int("n", 0, "");
    fs.Float64("f", 0, "");
    fs.Duration("d", 0s, "");
    fs.Bool("b", false, "");
    fs.Func("fn", "", [](std::string_view) { return Error::New("no good"); });
    Error err = fs.Parse(c.args);
    ASSERT_TRUE(err) << c.want;
    EXPECT_EQ(err.Text(), c.want);
  }
}

TEST(FlagSet, HelpUnlessDefined) {
  FlagSet fs("prog");
  fs.Int("n", 3, "a `count`");
  // Two dashes are accepted, so "--help" is help just like "-h".
  for (const char* h : {"-h", "-help", "--help"}) {
    Error err = fs.Parse({h});
    EXPECT_EQ(err, ErrHelp);
    EXPECT_EQ(err.Text(), "flag: help requested");
  }
  // The back-quoted `count` becomes the value name after -n and loses its quotes in the usage
  // text. Default 3 is shown because it is not zero.
  EXPECT_EQ(fs.FailureText(ErrHelp), "Usage of prog:\n  -n count\n    \ta count (default 3)\n");
  Error err = fs.Parse({"-zz"});
  EXPECT_EQ(fs.FailureText(err),
            "flag provided but not defined: -zz\nUsage of prog:\n  -n count\n    \ta count "
            "(default 3)\n");
  // Once "help" is defined, -help sets it like any boolean instead of returning ErrHelp.
  bool* help = fs.Bool("help", false, "show help");
  EXPECT_FALSE(fs.Parse({"-help"}));
  EXPECT_TRUE(*help);

  FlagSet unnamed("");
  EXPECT_EQ(unnamed.Usage(), "Usage:\n");
}

// One-letter booleans (A, C, O) keep the usage on the same line after a tab. All other flags
// indent it on the next line. Zero defaults (false, "", 0, 0s) are omitted, but E's "0" is a
// non-empty string, so it is shown quoted.
TEST(FlagSet, DefaultsListing) {
  // Every value kind defined here, with and without defaults, back-quoted names and multi-line
  // help.
  FlagSet fs("print defaults test");
  fs.Bool("A", false, "for bootstrapping, allow 'any' type");
  fs.Bool("Alongflagname", false, "disable bounds checking");
  fs.Bool("C", true, "a boolean defaulting to true");
  fs.String("D", "", "set relative `path` for local imports");
  fs.String("E", "0", "a string whose default is a zero");
  fs.Float64("F", 2.7, "a non-zero `number`");
  fs.Float64("G", 0, "a float that defaults to zero");
  fs.String("M", "", "a multiline\nhelp\nstring");
  fs.Int("N", 27, "a non-zero int");
  fs.Bool("O", true, "a flag\nmultiline help string");
  fs.Int("Z", 0, "an int that defaults to zero");
  fs.Duration("maxT", 0s, "set `timeout` for dial");
  // 1500ms is listed as 1.5s. -q has an empty usage but still gets its default suffix.
  fs.Duration("poll", 1500ms, "poll interval");
  fs.Int64("q", -1, "");
  const std::string want =
      "  -A\tfor bootstrapping, allow 'any' type\n"
      "  -Alongflagname\n    \tdisable bounds checking\n"
      "  -C\ta boolean defaulting to true (default true)\n"
      "  -D path\n    \tset relative path for local imports\n"
      "  -E string\n    \ta string whose default is a zero (default \"0\")\n"
      "  -F number\n    \ta non-zero number (default 2.7)\n"
      "  -G float\n    \ta float that defaults to zero\n"
      "  -M string\n    \ta multiline\n    \thelp\n    \tstring\n"
      "  -N int\n    \ta non-zero int (default 27)\n"
      "  -O\ta flag\n    \tmultiline help string (default true)\n"
      "  -Z int\n    \tan int that defaults to zero\n"
      "  -maxT timeout\n    \tset timeout for dial\n"
      "  -poll duration\n    \tpoll interval (default 1.5s)\n"
      "  -q int\n    \t (default -1)\n";
  EXPECT_EQ(fs.Defaults(), want);
}

TEST(FlagSet, SetStoresIntoTheDefinedFlag) {
  FlagSet fs("t");
  int n = 5;
  fs.IntVar(&n, "n", 2, "count");
  EXPECT_EQ(n, 2);  // the Var forms store the default
  ASSERT_FALSE(fs.Set("n", "9"));
  EXPECT_EQ(n, 9);
  EXPECT_TRUE(fs.IsSet("n"));
  // An unknown name gives Set's own "no such flag" text, not Parse's "not defined".
  EXPECT_EQ(fs.Set("m", "1").Text(), "no such flag -m");
}

TEST(FlagSetDeath, RedefinitionIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // other tests leave the timer task running
  FlagSet fs("prog");
  fs.Int("n", 0, "");
  // The abort message begins with the FlagSet's name, here "prog".
  EXPECT_DEATH(fs.Bool("n", false, ""), "prog flag redefined: n");
}

TEST(ParseBool, GoSpellings) {
  // Only these six spellings per value are accepted; "yes" fails with Go's strconv error text.
  for (const char* t : {"1", "t", "T", "true", "TRUE", "True"}) EXPECT_TRUE(*ParseBool(t)) << t;
  for (const char* f : {"0", "f", "F", "false", "FALSE", "False"}) EXPECT_FALSE(*ParseBool(f)) << f;
  EXPECT_EQ(ParseBool("yes").error().Text(), R"(strconv.ParseBool: parsing "yes": invalid syntax)");
}

}  // namespace
}  // namespace tervik
