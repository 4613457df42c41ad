#include "cmd/korvex-batch/command_line.h"

#include <gtest/gtest.h>

#include "tervik/base/flag.h"

namespace korvex::batch {
namespace {

TEST(ParseBatchLine, RefusesBadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases{
      {{}, "command required"},
      {{"count", "x.log"}, "unknown command: count"},
      {{"scan"}, "one input file required"},
      {{"scan", "a.log", "b.log"}, "unexpected argument: b.log"},
      {{"rates", "a.log", "-o"}, "flag needs an argument: -o"},
      {{"analyze", "a.log", "--export", "shp"},
       "export format must be csv, json, geojson, kml or gpx"},
      {{"scan", "a.log", "-gap", "0"}, "gap must be a positive number of seconds"},
      {{"scan", "a.log", "--export", "csv"}, "flag provided but not defined: -export"},
      {{"ppk", "--rover", "r.obs", "--base", "b.obs"}, "--rover, --base and -o are required"},
      {{"ppk", "--rover", "r.obs", "--base", "b.obs", "-o", "d", "x"}, "unexpected argument: x"},
      {{"ppk", "--rover", "r", "--base", "b", "-o", "d", "--force"},
       "flag provided but not defined: -force"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParsedBatchLine p = ParseBatchLine(c.args);
    ASSERT_TRUE(p.Err);
    EXPECT_EQ(p.Err.Text(), c.error);
    EXPECT_EQ(p.Output.rfind(c.error + "\n", 0), 0u) << p.Output;
  }
  EXPECT_EQ(ParseBatchLine({"-h"}).Err, tervik::ErrHelp);
  EXPECT_EQ(ParseBatchLine({"scan", "-help"}).Err, tervik::ErrHelp);
}

TEST(ParseBatchLine, OptionsMayFollowTheInput) {
  const ParsedBatchLine p =
      ParseBatchLine({"analyze", "--progress", "rover.log", "--reference", "52.5,-1.25,80.5",
                      "--export=gpx", "-o", "r.gpx", "--force"});
  ASSERT_FALSE(p.Err) << p.Output;
  const BatchOptions& o = p.Options;
  EXPECT_EQ(o.Command, Command::Analyze);
  EXPECT_EQ(o.Input, "rover.log");
  ASSERT_TRUE(o.ReferencePoint);
  EXPECT_EQ(*o.ReferencePoint, (std::array<double, 3>{52.5, -1.25, 80.5}));
  EXPECT_EQ(o.ReferenceFile, "");
  EXPECT_EQ(o.Export, "gpx");
  EXPECT_EQ(o.Output, "r.gpx");
  EXPECT_TRUE(o.Force);
  EXPECT_TRUE(o.Progress);

  // Anything but three numbers names a trajectory file; after "--" a dash starts a file name.
  const ParsedBatchLine file = ParseBatchLine({"analyze", "a.log", "--reference", "1,2,x.pos"});
  ASSERT_FALSE(file.Err);
  EXPECT_FALSE(file.Options.ReferencePoint);
  EXPECT_EQ(file.Options.ReferenceFile, "1,2,x.pos");
  const ParsedBatchLine dashed = ParseBatchLine({"rates", "--", "-odd.log"});
  ASSERT_FALSE(dashed.Err) << dashed.Output;
  EXPECT_EQ(dashed.Options.Input, "-odd.log");
}

}  // namespace
}  // namespace korvex::batch
