// korvex-batch against the tools a user would otherwise run over the same file, as whole
// processes, alternately in one run: `scan` and `rates` of an RTCM 3 capture and of an NMEA log
// against gpsdecode decoding it (gpsd-clients), and `analyze` of the RTCM 3 capture against
// convbin converting it to RINEX (rtklib). Each process is measured by the processor time it used
// (user and system, from the kernel's account of the child), which a busy shared machine disturbs
// far less than wall time. The counter "ratio" is the other tool's time over korvex-batch's; the
// goals are at least 20 for scan and rates and at least 4 for analyze.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

extern char** environ;

namespace {

using korvex::testing::TempDir;
using korvex::testing::TestData;

// Runs `argv` with standard input from `input` (or /dev/null) and standard output and error to
// /dev/null; the processor seconds it used, or a negative value when it did not exit with 0.
double timed(const std::vector<std::string>& argv, const std::string& input = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Alternates korvex-batch `command` on `file` and the other tool, and reports both and the ratio.
void sideBySide(benchmark::State& state, const std::vector<std::string>& ours,
                const std::vector<std::string>& theirs, const std::string& theirInput) {
  double oursTime = 0, theirsTime = 0;
  for (auto _ : state) {
    const double a = timed(ours);
    const double b = timed(theirs, theirInput);
    if (a < 0 || b < 0) {
      state.SkipWithError(a < 0 ? "korvex-batch failed" : "the other tool failed");
      return;
    }
    oursTime += a;
    theirsTime += b;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["korvex_batch_s"] = oursTime / runs;
  state.counters["other_s"] = theirsTime / runs;
  state.counters["ratio"] = theirsTime / oursTime;
}

const char* const kRTCM = "rtcm3/swift_week-rollover-STR24.rtcm3";
const char* const kNMEA = "nmea/gpsd_unicore-um621.log";

void BM_ScanVersusGpsdecode(benchmark::State& state, const char* file, const char* command) {
  const std::string path = TestData(file).string();
  sideBySide(state, {KORVEX_BATCH_PATH, command, path}, {"gpsdecode"}, path);
}
BENCHMARK_CAPTURE(BM_ScanVersusGpsdecode, scan_rtcm3, kRTCM, "scan")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanVersusGpsdecode, rates_rtcm3, kRTCM, "rates")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanVersusGpsdecode, scan_nmea, kNMEA, "scan")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanVersusGpsdecode, rates_nmea, kNMEA, "rates")
    ->Unit(benchmark::kMillisecond);

void BM_AnalyzeVersusConvbin(benchmark::State& state) {
  TempDir dir;
  const std::string path = TestData(kRTCM).string();
  sideBySide(state, {KORVEX_BATCH_PATH, "analyze", path},
             {"convbin", "-r", "rtcm3", "-v", "3.04", "-od", "-os", "-o", dir.File("out.obs"), "-n",
              dir.File("out.nav"), path},
             "/dev/null");
}
BENCHMARK(BM_AnalyzeVersusConvbin)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
