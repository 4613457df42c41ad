// What a PPK job costs beyond the solver itself: the same static solve (testdata's
// rinex/matrtklib_static) run as a job (import checks, RINEX preparation, navigation checks,
// progress, validation and publishing) and as the bare rnx2rtkp command on the same inputs,
// alternately in one run. The counter "ratio" is job time over command time; the goal is at most
// 1.05.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "internal/ppk/base_store.h"
#include "internal/ppk/process_rover.h"
#include "internal/ppk/projects.h"
#include "internal/ppk/rtklib_commands.h"
#include "tervik/process/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;
using korvex::testing::TempDir;
using korvex::testing::TestData;

// Converts a steady_clock duration to fractional seconds, so 1,500 ms becomes 1.5.
double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Builds two independent setups from the same static test inputs: a bare working directory for the
// rnx2rtkp command and an imported project for the job. Each iteration then times one run of each.
void BM_JobVersusCommand(benchmark::State& state) {
  TempDir dir;
  const fs::path manual = dir.path() / "manual";
  fs::create_directories(manual);
  fs::copy_file(TestData("rinex/matrtklib_static/rover.obs"), manual / "rover.obs");
  fs::copy_file(TestData("rinex/matrtklib_static/base.obs"), manual / "base.obs");
  fs::copy_file(TestData("rinex/matrtklib_static/base.nav"), manual / "broadcast-1.nav");
  std::ofstream(manual / "ppk.conf") << korvex::ppk::ppkConfiguration();
  const std::array<std::string, 3> base{"-3817680.7270", "3562839.5216", "3650159.2407"};
  const tervik::Command command{"/usr/bin/rnx2rtkp", korvex::ppk::rnx2rtkpArguments(base, 1),
                                manual.string()};

  const std::string root = (dir.path() / "projects").string();
  // The job gets its own copy of the rover file, imported under root, so it never reads or writes
  // the manual directory the command uses.
  const fs::path rover = dir.path() / "rover_240624.obs";
  fs::copy_file(TestData("rinex/matrtklib_static/rover.obs"), rover);
  auto imported = korvex::ppk::importRawProjectFile({}, root, rover.string());
  const korvex::ppk::Report quiet = [](std::string_view) {};
  // These calls report failure by testing true, as tervik::Run and processRoverPPK do below. Any
  // setup failure skips the benchmark before anything is timed.
  if (!imported ||
      korvex::ppk::importRoverBase({}, *imported,
                                   TestData("rinex/matrtklib_static/base.obs").string(), quiet) ||
      korvex::ppk::importRoverBase({}, *imported,
                                   TestData("rinex/matrtklib_static/base.nav").string(), quiet)) {
    state.SkipWithError("cannot set up the project");
    return;
  }
  const std::string tools = (dir.path() / "bin/3rd").string();

  double commandTime = 0, jobTime = 0;
  for (auto _ : state) {
    // The previous iteration's output is removed so each command run writes its result afresh.
    fs::remove(manual / "output.pos");
    auto start = std::chrono::steady_clock::now();
    // Command and job run back to back in every iteration, so load on the machine at that moment
    // affects both alike.
    if (tervik::Run({}, command)) {
      state.SkipWithError("rnx2rtkp failed");
      return;
    }
    commandTime += seconds(std::chrono::steady_clock::now() - start);

    korvex::ppk::Progress progress;
    start = std::chrono::steady_clock::now();
    if (korvex::ppk::processRoverPPK({}, tools, *imported, quiet, progress)) {
      state.SkipWithError("the job failed");
      return;
    }
    jobTime += seconds(std::chrono::steady_clock::now() - start);
  }
  // The ratio uses the totals, not the averages: a 3.15 s job over a 3.0 s command gives 1.05.
  const auto runs = static_cast<double>(state.iterations());
  state.counters["command_s"] = commandTime / runs;
  state.counters["job_s"] = jobTime / runs;
  state.counters["ratio"] = jobTime / commandTime;
}
// Real time is reported because the solver runs in a child process, whose work the benchmark
// thread's processor time would not include.
BENCHMARK(BM_JobVersusCommand)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
