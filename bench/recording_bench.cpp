// Raw recording costs, on a real mixed stream (NMEA logs and RTCM captures cut into frames):
//   BM_RecordingEnqueue - what an active recording adds to the receiver's dispatch of one frame
//                         (the copy into the queue), with the writer task draining to disk
//                         beside it. "ns_per_frame" (shown in seconds per frame).
//   BM_RecordingToDisk  - the writer alone: 64 MiB of queued device and correction frames
//                         written frame by frame to a file in the temporary folder and synced.
//                         bytes/s and frames/s to disk.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "tervik/receiver/decoder.h"
#include "tervik/receiver/recording.h"
#include "tests/support/test_data.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tervik::receiver::RecordingDirection;
using tervik::receiver::detail::RecordingState;
using Bytes = std::vector<std::uint8_t>;

const std::vector<Bytes>& mixedFrames() {
  static const std::vector<Bytes> frames = [] {
    const fs::path data = korvex::testing::TestDataRoot();
    std::vector<Bytes> out;
    for (const fs::path& p : {data / "nmea/gpsd_ublox-zed-f9p-nmea.log",
                              data / "rtcm3/pygnssutils_pygpsdata-rtcm3.log",
                              data / "nmea/gpsd_unicore-um621.log",
                              data / "rtcm3/pygnssutils_ntrip_encode_none.bin"}) {
      std::ifstream in(p, std::ios::binary);
      const Bytes b(std::istreambuf_iterator<char>(in), {});
      tervik::receiver::Decoder d;
      d.Feed(b, [&](tervik::receiver::Frame&& f) { out.push_back(std::move(f.Data)); });
    }
    return out;
  }();
  return frames;
}

// A fresh, empty target in the temporary folder, removed with the object.
struct Target {
  Target() : path(dir.File("target.raw")) { file = std::move(*tervik::File::CreateExclusive(path)); }
  ~Target() { (void)file.Close(); }
  korvex::testing::TempDir dir;
  std::string path;
  tervik::File file;
};

void BM_RecordingEnqueue(benchmark::State& state) {
  // Bursts of 256 frames, as one read of a fast link dispatches them, into a queue with the
  // default limits; between bursts (untimed) the writer catches up, as it does at any rate the
  // disk sustains.
  constexpr int kBurst = 256;
  const auto& frames = mixedFrames();
  Target target;
  RecordingState rec({}, {.DeviceFile = &target.file, .CorrectionToDevice = true});
  std::jthread writer([&] { rec.run(); });
  std::size_t i = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kBurst; ++n, ++i) {
      const Bytes& f = frames[i % frames.size()];
      rec.enqueue(i % 8 == 0 ? RecordingDirection::Correction : RecordingDirection::Device, f);
      bytes += static_cast<std::int64_t>(f.size());
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    while (rec.stats().QueuedItems > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  rec.requestStop(false);
  writer.join();
  if (rec.stats().Overflow) state.SkipWithError("queue overflowed");
  state.SetItemsProcessed(static_cast<std::int64_t>(i));
  state.SetBytesProcessed(bytes);
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(i), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordingEnqueue)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RecordingToDisk(benchmark::State& state) {
  const auto& frames = mixedFrames();
  std::int64_t bytes = 0, written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Target target;
    tervik::receiver::RecordingOptions opts{.DeviceFile = &target.file,
                                            .CorrectionToDevice = true,
                                            .QueueBytes = 80LL << 20, .QueueItems = 1 << 24};
    RecordingState rec({}, opts);
    std::int64_t queued = 0;
    for (std::size_t i = 0; queued < (64LL << 20); ++i) {
      const Bytes& f = frames[i % frames.size()];
      rec.enqueue(i % 8 == 0 ? RecordingDirection::Correction : RecordingDirection::Device, f);
      queued += static_cast<std::int64_t>(f.size());
    }
    rec.requestStop(false);
    state.ResumeTiming();
    rec.run();
    const auto s = rec.stats();
    if (s.Err || s.Overflow) state.SkipWithError("recording failed");
    bytes += static_cast<std::int64_t>(s.DeviceBytes + s.CorrectionBytes);
    written += static_cast<std::int64_t>(s.DeviceFrames + s.CorrectionFrames);
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(written);
}
BENCHMARK(BM_RecordingToDisk)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
