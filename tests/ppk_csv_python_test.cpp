// The rover solution CSV of a real RTKLIB solution read back by another program: Python's csv
// module compares every row with the .pos file (solution_csv_check.py).
#include <gtest/gtest.h>

#include "internal/ppk/solution_csv.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex {
namespace {

TEST(RoverSolutionCSVExport, PythonReadsOneRowPerRecordInUTC) {
  testing::TempDir dir;
  const std::string pos = testing::TestData("rinex/matrtklib_static/rover_rtk.pos");
  const std::string out = dir.File("rover.csv");
  std::vector<std::string> lines;
  ASSERT_FALSE(ppk::exportRoverSolutionCSV({}, pos, out,
                                           [&](std::string_view l) { lines.emplace_back(l); }));
  testing::ChildProcess python({"python3", KORVEX_CSV_CHECK, out, pos});
  ASSERT_TRUE(python.ok());
  EXPECT_EQ(python.Wait(std::chrono::seconds(30)), 0) << python.Output();
  // 08:20:00 to 08:25:00 GPS time, once a second.
  EXPECT_EQ(python.Output(), "301\n");
  EXPECT_EQ(lines, std::vector<std::string>{"Exported 301 PPK points: rover.csv"});
}

}  // namespace
}  // namespace korvex
