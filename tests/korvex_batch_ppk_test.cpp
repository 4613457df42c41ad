// korvex-batch ppk against the window's PPK route on the same real static recording: the same
// account of the job, line for line, and the same solution epochs.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/batch_program.h"
#include "tests/ppk_project.h"

namespace korvex {
namespace {

using testing::PPKProject;
using testing::ReadFile;
using testing::RunKorvexBatch;
using testing::TestData;

// The solution's records, without its header (which names the input paths).
std::vector<std::string> solutionRecords(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("%")) lines.push_back(line);
  }
  return lines;
}

TEST(KorvexBatchPPK, SolvesAsTheWindowDoes) {
  PPKProject window;
  const std::string rover =
      window.ImportRover(window.Copy("rinex/matrtklib_static/rover.obs", "rover_240624.obs"));
  ASSERT_FALSE(rover.empty());
  ASSERT_FALSE(window.ImportBase(rover, TestData("rinex/matrtklib_static/base.obs").string()));
  ASSERT_FALSE(window.ImportBase(rover, TestData("rinex/matrtklib_static/base.nav").string()));
  ppk::Progress progress;
  ASSERT_FALSE(window.Process(rover, progress));
  const auto solutions = window.Files("240624/solutions");
  ASSERT_EQ(solutions.size(), 1u);

  PPKProject batch;
  const auto run = RunKorvexBatch(
      {"ppk", "--rover", batch.Copy("rinex/matrtklib_static/rover.obs", "rover_240624.obs"),
       "--base", TestData("rinex/matrtklib_static/base.obs").string(), "--nav",
       TestData("rinex/matrtklib_static/base.nav").string(), "-o", batch.root().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report["Report"].get<std::vector<std::string>>(), window.lines);
  EXPECT_EQ(report["Solution"], (batch.root() / "240624/solutions" / solutions[0]).string());
  const auto records = solutionRecords(report["Solution"].get<std::string>());
  EXPECT_GT(records.size(), 100u);
  EXPECT_EQ(records, solutionRecords((window.root() / "240624/solutions" / solutions[0]).string()));
  EXPECT_TRUE(batch.Leftovers().empty());

  // The same rover again into the same projects is refused and changes nothing there.
  const auto again = RunKorvexBatch(
      {"ppk", "--rover", batch.Copy("rinex/matrtklib_static/rover.obs", "rover_240624.obs"),
       "--base", TestData("rinex/matrtklib_static/base.obs").string(), "-o",
       batch.root().string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already exists in project 240624"), std::string::npos) << again.err;
  EXPECT_EQ(batch.Files("240624/solutions"), solutions);
}

}  // namespace
}  // namespace korvex
