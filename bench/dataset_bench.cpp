// Whole-file dataset loading and the statistics over it:
//   BM_LoadRecording   - a recording of at least 200 MB built by repeating real captures (NMEA
//                        logs and an RTCM MSM4 capture) in a temporary file, loaded with its
//                        SHA-256. bytes/s is the load rate; "peak_rss_MB" the process's peak
//                        resident memory; "records_MB" the memory the kept records occupy;
//                        "peak_over_records" their ratio (goal: below 3).
//   BM_PositionStatistics - Positions over 5,000,000 records of one source (goal: below 1 s).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/process_memory.h"
#include "internal/analysis/statistics.h"
#include "internal/model/origin.h"
#include "internal/source/dataset.h"
#include "tests/support/test_data.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecordingBytes = 200u << 20;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The recording, removed when the benchmark program ends.
class Recording {
 public:
  Recording() {
    const fs::path data = korvex::testing::TestDataRoot();
    std::string captures;
    for (const char* name : {"nmea/gpsd_ublox-zed-f9p-nmea.log", "nmea/gpsd_nmea-rtk.log",
                             "nmea/gpsd_unicore-um621.log", "rtcm3/swift_week-rollover-STR24.rtcm3"}) {
      captures += readAll(data / name);
    }
    path_ = dir_.File("recording.raw");
    std::ofstream out(path_, std::ios::binary);
    for (std::size_t written = 0; written < kRecordingBytes; written += captures.size()) {
      out.write(captures.data(), static_cast<std::streamsize>(captures.size()));
    }
  }
  const std::string& Path() const { return path_; }

 private:
  korvex::testing::TempDir dir_;
  std::string path_;
};

const Recording& recording() {
  static Recording r;
  return r;
}

std::size_t heapBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

// What the kept records occupy: the records themselves, their text beyond the inline buffer and
// the shared geodetic positions of valid points.
std::size_t recordBytes(const korvex::source::Dataset& d) {
  std::size_t bytes = d.Events.capacity() * sizeof(korvex::source::StreamEvent);
  for (const auto& e : d.Events) bytes += heapBytes(e.Protocol) + heapBytes(e.Message);
  for (const auto& [key, rows] : d.Positions) {
    bytes += rows.capacity() * sizeof(korvex::source::PositionRecord);
    for (const auto& r : rows) {
      bytes += heapBytes(r.Source);
      if (r.Point.Position) bytes += sizeof(korvex::model::Geodetic) + 16;
    }
  }
  for (const auto& [key, rows] : d.Signals) {
    bytes += rows.capacity() * sizeof(korvex::source::SignalRecord);
    for (const auto& r : rows) {
      const auto& s = r.Signal;
      bytes += heapBytes(s.Source) + heapBytes(s.System) + heapBytes(s.Satellite) +
               heapBytes(s.ID) + heapBytes(s.Label) + heapBytes(s.Code) + heapBytes(s.Band);
    }
  }
  return bytes;
}

void BM_LoadRecording(benchmark::State& state) {
  const std::string& path = recording().Path();
  const auto size = static_cast<std::int64_t>(fs::file_size(path));
  korvex::source::DatasetOptions options;
  options.MaxRecords = 100000000;
  std::size_t records = 0, kept = 0;
  for (auto _ : state) {
    auto d = korvex::source::LoadDataset({}, path, options);
    if (!d) {
      state.SkipWithError(d.error().Text().c_str());
      return;
    }
    state.PauseTiming();
    kept = recordBytes(*d);
    records = d->Events.size();
    for (const auto& [k, rows] : d->Positions) records += rows.size();
    for (const auto& [k, rows] : d->Signals) records += rows.size();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * size);
  const double peakMB = static_cast<double>(korvex::bench::PeakResidentKiB()) / 1024;
  const double keptMB = static_cast<double>(kept) / (1 << 20);
  state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
  state.counters["records"] = static_cast<double>(records);
  state.counters["records_MB"] = keptMB;
  state.counters["peak_rss_MB"] = peakMB;
  state.counters["peak_over_records"] = peakMB / keptMB;
}
BENCHMARK(BM_LoadRecording)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PositionStatistics(benchmark::State& state) {
  constexpr std::size_t kRecords = 5000000;
  std::vector<korvex::source::PositionRecord> rows(kRecords);
  const auto origin = korvex::model::NewOrigin(35.1653, 136.8814, 41.4);
  for (std::size_t i = 0; i < kRecords; ++i) {
    auto& r = rows[i];
    r.Source = "NMEA / GN";
    r.Elapsed = static_cast<double>(i) * 0.1;
    r.Valid = i % 50 != 0;
    r.Quality = i % 3 == 0 ? 5 : 4;
    const double wobble = static_cast<double>(i % 1000) * 1e-9;
    r.Point = origin.Project(35.1653 + wobble, 136.8814 - wobble, 41.4 + wobble * 1e5, r.Elapsed,
                             r.Quality);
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
