// Whole-file dataset loading and the statistics over it:
//   BM_LoadRecording   - a recording of 200 MB (or KORVEX_DATASET_BENCH_MB) built by repeating
//                        real captures (NMEA logs and an RTCM MSM4 capture) in a temporary file,
//                        loaded with its SHA-256. bytes/s is the load rate (goal: 150 MB/s or
//                        more); "peak_rss_MB" the process's peak resident memory during the load;
//                        "peak_over_file" its ratio to the file's size (goal: at most 2);
//                        "records_MB" what the kept records occupy.
//   BM_RTCMAgainstConvbin - an RTCM MSM4 capture repeated to 50 MB (or
//                        KORVEX_DATASET_BENCH_RTCM_MB), loaded as a dataset and converted to RINEX
//                        by RTKLIB's `convbin -r rtcm3` in the same iteration; "load_over_convbin"
//                        is the ratio of the two times (goal: at most 0.25).
//   BM_PositionStatistics - Positions over 5,000,000 records of one source (goal: below 0.2 s).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/process_memory.h"
#include "internal/analysis/statistics.h"
#include "internal/source/dataset.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Megabytes from the environment variable `name`, or `fallback`.
std::size_t megabytes(const char* name, long fallback) {
  const char* text = std::getenv(name);
  const long n = text != nullptr ? std::atol(text) : 0;
  return static_cast<std::size_t>(n > 0 ? n : fallback) << 20;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of `bytes` or a little more made by repeating captures, removed when the program ends.
class Repeated {
 public:
  Repeated(const std::vector<const char*>& names, std::size_t bytes, const char* file) {
    const fs::path data = korvex::testing::TestDataRoot();
    std::string captures;
    for (const char* name : names) captures += readAll(data / name);
    path_ = dir_.File(file);
    std::ofstream out(path_, std::ios::binary);
    for (std::size_t written = 0; written < bytes; written += captures.size()) {
      out.write(captures.data(), static_cast<std::streamsize>(captures.size()));
    }
  }
  const std::string& Path() const { return path_; }
  const korvex::testing::TempDir& Dir() const { return dir_; }

 private:
  korvex::testing::TempDir dir_;
  std::string path_;
};

const Repeated& recording() {
  static Repeated r({"nmea/gpsd_ublox-zed-f9p-nmea.log", "nmea/gpsd_nmea-rtk.log",
                     "nmea/gpsd_unicore-um621.log", "rtcm3/swift_week-rollover-STR24.rtcm3"},
                    megabytes("KORVEX_DATASET_BENCH_MB", 200), "recording.raw");
  return r;
}

const Repeated& rtcmCapture() {
  static Repeated r({"rtcm3/swift_week-rollover-STR24.rtcm3"},
                    megabytes("KORVEX_DATASET_BENCH_RTCM_MB", 50), "capture.rtcm3");
  return r;
}

// Starts the process's peak resident memory afresh at its present size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

korvex::source::DatasetOptions roomyOptions() {
  korvex::source::DatasetOptions options;
  options.MaxRecords = 100000000;
  return options;
}

void BM_LoadRecording(benchmark::State& state) {
  const std::string& path = recording().Path();
  const auto size = static_cast<std::int64_t>(fs::file_size(path));
  std::size_t records = 0, kept = 0;
  long peakKiB = 0;
  for (auto _ : state) {
    resetPeak();
    auto d = korvex::source::LoadDataset({}, path, roomyOptions());
    if (!d) {
      state.SkipWithError(d.error().Text().c_str());
      return;
    }
    state.PauseTiming();
    peakKiB = std::max(peakKiB, korvex::bench::PeakResidentKiB());
    kept = d->MemoryBytes();
    records = d->Events.size();
    for (const auto& [k, rows] : d->Positions) records += rows.size();
    for (const auto& [k, rows] : d->Signals) records += rows.size();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * size);
  const double peakMB = static_cast<double>(peakKiB) / 1024;
  const double fileMB = static_cast<double>(size) / (1 << 20);
  state.counters["file_MB"] = fileMB;
  state.counters["records"] = static_cast<double>(records);
  state.counters["records_MB"] = static_cast<double>(kept) / (1 << 20);
  state.counters["peak_rss_MB"] = peakMB;
  state.counters["peak_over_file"] = peakMB / fileMB;
}
BENCHMARK(BM_LoadRecording)->Unit(benchmark::kMillisecond)->Iterations(2);

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_RTCMAgainstConvbin(benchmark::State& state) {
  const Repeated& capture = rtcmCapture();
  const auto size = static_cast<std::int64_t>(fs::file_size(capture.Path()));
  double load = 0, convbin = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto d = korvex::source::LoadDataset({}, capture.Path(), roomyOptions());
    const auto loaded = Clock::now();
    if (!d) {
      state.SkipWithError(d.error().Text().c_str());
      return;
    }
    d = tervik::Fail(tervik::Error::New("released"));
    const auto released = Clock::now();
    const std::string obs = (capture.Dir().path() / "out.obs").string();
    const std::string nav = (capture.Dir().path() / "out.nav").string();
    korvex::testing::ChildProcess child(
        {"convbin", "-r", "rtcm3", "-o", obs, "-n", nav, capture.Path()}, false);
    const auto status = child.ok() ? child.Wait(std::chrono::minutes(10)) : std::nullopt;
    if (!status || *status != 0) {
      state.SkipWithError("convbin failed");
      return;
    }
    load += seconds(loaded - start);
    convbin += seconds(Clock::now() - released);
  }
  state.SetBytesProcessed(state.iterations() * size);
  const double n = static_cast<double>(state.iterations());
  state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
  state.counters["load_s"] = load / n;
  state.counters["convbin_s"] = convbin / n;
  state.counters["load_MB_per_s"] = static_cast<double>(size) / (1 << 20) / (load / n);
  state.counters["convbin_MB_per_s"] = static_cast<double>(size) / (1 << 20) / (convbin / n);
  state.counters["load_over_convbin"] = load / convbin;
}
BENCHMARK(BM_RTCMAgainstConvbin)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PositionStatistics(benchmark::State& state) {
  constexpr std::size_t kRecords = 5000000;
  std::vector<korvex::source::PositionRecord> rows(kRecords);
  for (std::size_t i = 0; i < kRecords; ++i) {
    auto& r = rows[i];
    r.Source = "NMEA / GN";
    r.Elapsed = static_cast<double>(i) * 0.1;
    r.Valid = i % 50 != 0;
    r.Quality = i % 3 == 0 ? 5 : 4;
    const double wobble = static_cast<double>(i % 1000) * 1e-9;
    if (r.Valid) {
      r.Position = korvex::source::GeodeticOf(35.1653 + wobble, 136.8814 - wobble,
                                              41.4 + wobble * 1e5);
    }
  }
  korvex::analysis::Options o = korvex::analysis::DefaultOptions();
  o.End = rows.back().Elapsed;
  o.HorizontalLimit = 0.05;
  o.VerticalLimit = 0.1;
  for (auto _ : state) {
    auto r = korvex::analysis::Positions(rows, o);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRecords));
}
BENCHMARK(BM_PositionStatistics)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
