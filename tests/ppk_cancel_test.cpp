// Cancelling a PPK job while the real solver runs: the solver's process group is killed and the
// job's work folder removed.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/ppk/job.h"
#include "tests/ppk_project.h"
#include "tests/support/wait_until.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using korvex::testing::PPKProject;
using korvex::testing::WaitUntil;

// The processes working in a folder below `root`.
std::vector<std::string> processesIn(const fs::path& root) {
  // Walks /proc, keeps only numeric entries, and reports each process whose working directory path
  // starts with root's path, as "pid name".
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkErr;
    // A process that exits after the listing, or one whose cwd cannot be read, fails here and is
    // skipped.
    const fs::path cwd = fs::read_symlink(entry.path() / "cwd", linkErr);
    if (linkErr || !cwd.string().starts_with(root.string())) continue;
    std::string name;
    std::getline(std::ifstream(entry.path() / "comm"), name);
    out.push_back(pid + " " + name);
  }
  return out;
}

TEST(PPKCancel, KillsTheSolverAndRemovesItsWorkFolder) {
  PPKProject project;
  const std::string rover =
      project.ImportRover(project.Copy("rinex/matrtklib_static/rover.obs", "rover_240624.obs"));
  ASSERT_FALSE(
      project.ImportBase(rover, project.Copy("rinex/matrtklib_static/base.obs", "base.obs")));
  ASSERT_FALSE(
      project.ImportBase(rover, project.Copy("rinex/matrtklib_static/base.nav", "base.nav")));

  applog::Log log;
  ppk::PPKJob job(
      log, "Checking PPK inputs for rover_240624.obs", rover,
      [&](const tervik::Context& ctx, const ppk::Report& report, ppk::Progress& progress) {
        return ppk::processRoverPPK(ctx, project.tools(), rover, report, progress);
      });
  std::vector<std::string> solver;
  // Waits up to 120 s for the first process working inside the project, which the next check
  // expects to be the solver.
  ASSERT_TRUE(WaitUntil([&] { return !(solver = processesIn(project.root())).empty(); },
                        std::chrono::seconds(120)));
  EXPECT_TRUE(solver.front().ends_with(" rnx2rtkp")) << solver.front();
  // Cancels while the solver runs. Poll yields a result, expected empty, once the job has ended.
  job.Cancel();
  std::optional<std::string> result;
  ASSERT_TRUE(WaitUntil([&] { return (result = job.Poll()).has_value(); }));
  EXPECT_EQ(*result, "");
  // After the cancel, no process works in the project, no hidden temporary names remain and no
  // solution was saved. The last log event must be the cancellation.
  EXPECT_TRUE(processesIn(project.root()).empty());
  EXPECT_TRUE(project.Leftovers().empty());
  EXPECT_TRUE(project.Files("240624/solutions").empty());
  const auto events = log.Drain();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().Message, "PPK job canceled.");
  EXPECT_FALSE(job.progress().Snapshot().success);
}

}  // namespace
}  // namespace korvex
