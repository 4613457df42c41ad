#include "cmd/korvex/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd/korvex/release_info.h"

namespace korvex::cmd {
namespace {

using ::testing::HasSubstr;

TEST(ParseOptions, CrossChecksInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases{
      {{"-in", "tcpcli://127.0.0.1:2101", "-port", "ttyUSB1"}, "-in cannot be used with -port"},
      {{"-in", "tcpcli://h:1", "-demo", "-baud", "9600"}, "-in cannot be used with -baud"},
      {{"-in", "tcpcli://h:1", "-demo=false"}, "-in cannot be used with -demo"},
      {{"-in", "tcpcli://h:1", "-analysis", "x.log"}, "-in cannot be used with -analysis"},
      {{"-in=", "-port", "p"}, "-in cannot be used with -port"},
      {{"-in", "tcpcli://h:1", "stray"}, "unexpected arguments after -in"},
      {{"-in", "ftp://h:1"}, "invalid -in URI: use tcpcli://host:port or serial://device:baud"},
      {{"-analysis", "x.log", "-connect"}, "analysis startup cannot connect a device"},
      {{"-demo", "-demo-points", "1000001"}, "demo-points must be at most 1000000"},
      {{"-demo-points", "1000000"}, ""},
      {{"-scale", "0.5"}, "scale must be 1..3"},
      {{"-scale", "3.5"}, "scale must be 1..3"},
      {{"-scale", "nan"}, "scale must be 1..3"},
      {{"-scale", "inf"}, "scale must be 1..3"},
      {{"-scale", "-inf"}, "scale must be 1..3"},
      {{"-scale", "0"}, ""},
      {{"-scale", "1"}, ""},
      {{"--scale=3"}, ""},
      {{"-demo", "stray"}, ""},
      {{"-analysis", "x.log"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParsedCommandLine p = parseOptions(c.args);
    if (c.error.empty()) {
      EXPECT_FALSE(p.err) << p.err.Text();
      EXPECT_EQ(p.output, "");
    } else {
      ASSERT_TRUE(p.err);
      EXPECT_EQ(p.err.Text(), c.error);
      EXPECT_EQ(p.output, c.error + "\n");
    }
  }
}

TEST(ParseOptions, FillsTheOptions) {
  const ParsedCommandLine p = parseOptions({"--in=serial://ttyS3:9600", "-duration", "1m30s",
                                            "-report", "r.json", "-snapshot=s.png"});
  ASSERT_FALSE(p.err) << p.err.Text();
  ASSERT_TRUE(p.options.Input.has_value());
  EXPECT_EQ(p.options.Input->Kind, "serial");
  EXPECT_EQ(p.options.Input->Device, "/dev/ttyS3");
  EXPECT_EQ(p.options.Input->Baud, 9600);
  EXPECT_TRUE(p.options.Connect);
  EXPECT_EQ(p.options.Duration, std::chrono::seconds(90));
  EXPECT_EQ(p.options.Report, "r.json");
  EXPECT_EQ(p.options.Snapshot, "s.png");
  EXPECT_EQ(p.options.DemoPoints, 100000);

  const ParsedCommandLine d = parseOptions({"-demo", "-demo-points", "0", "-port", "/dev/x", "-baud", "9600"});
  ASSERT_FALSE(d.err);
  EXPECT_TRUE(d.options.Demo);
  EXPECT_EQ(d.options.DemoPoints, 0);
  EXPECT_FALSE(d.options.Connect);
  EXPECT_EQ(d.options.Port, "/dev/x");
  EXPECT_EQ(d.options.Baud, 9600);
}

TEST(ParseOptions, SyntaxErrorsPrintTheParsersTextUsageAndTheErrorAgain) {
  const ParsedCommandLine p = parseOptions({"-release-info"});
  ASSERT_TRUE(p.err);
  EXPECT_EQ(p.err.Text(), "flag provided but not defined: -release-info");
  EXPECT_THAT(p.output, ::testing::StartsWith("flag provided but not defined: -release-info\nUsage of korvex:\n"));
  EXPECT_THAT(p.output, ::testing::EndsWith("\nflag provided but not defined: -release-info\n"));

  const ParsedCommandLine bad = parseOptions({"-duration", "5"});
  EXPECT_THAT(bad.err.Text(), HasSubstr("invalid value \"5\" for flag -duration"));

  const ParsedCommandLine help = parseOptions({"-h"});
  EXPECT_EQ(help.err, tervik::ErrHelp);
  EXPECT_EQ(help.output, usageText());
}

TEST(Usage, ListsEveryOptionAlphabeticallyWithKindsAndTheOneNonZeroDefault) {
  EXPECT_EQ(usageText(),
            "Usage of korvex:\n"
            "  -analysis string\n"
            "    \topen complete offline analysis of this file\n"
            "  -baud int\n"
            "    \tbaud rate (overrides saved configuration)\n"
            "  -connect\n"
            "    \tconnect on launch\n"
            "  -demo\n"
            "    \tshow simulated data\n"
            "  -demo-points int\n"
            "    \tsimulated sample count (default 100000)\n"
            "  -duration duration\n"
            "    \tclose after duration (verification)\n"
            "  -in string\n"
            "    \tconnect to tcpcli://host:port or serial://device:baud\n"
            "  -port string\n"
            "    \tserial port (overrides saved configuration)\n"
            "  -report string\n"
            "    \twrite verification report on exit\n"
            "  -scale float\n"
            "    \tlayout QA scale override (0 = actual monitor DPI)\n"
            "  -snapshot string\n"
            "    \texport plot canvas PNG on exit (verification)\n");
}

TEST(ReleaseInfo, IsOneJSONObjectWithVersionAndPublicKey) {
  for (const update::Release& r : {update::Release{"v1.2.3", "", "", "linux-amd64"},
                                   update::Release{"v1.2.3", "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=",
                                                   "https://h/f.json", "linux-amd64"}}) {
    const std::string line = ReleaseInfoJSON(r);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto j = nlohmann::ordered_json::parse(line);
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j.begin().key(), "Version");
    EXPECT_EQ(j["Version"], r.Version);
    EXPECT_EQ(j["PublicKey"], r.PublicKey);
  }
}

}  // namespace
}  // namespace korvex::cmd
