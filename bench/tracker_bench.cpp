// The per-frame cost of a live session's satellite inventory on the real logs: the two NMEA
// trackers of the signal store (in view and used) over every sentence of testdata/nmea, and the
// MSM view over every MSM4-7 frame of testdata/rtcm3.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "tervik/protocol/rtcm/bits.h"
#include "tervik/protocol/rtcm/msm.h"
#include "tervik/receiver/decoder.h"
#include "tervik/receiver/satellite_tracker.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tervik::receiver::Frame;
using tervik::receiver::Protocol;

// The frames of one protocol from every file of a testdata folder, files in name order.
std::vector<Frame> framesOf(const char* folder, Protocol protocol) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(korvex::testing::TestDataRoot() / folder)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<Frame> out;
  for (const fs::path& f : files) {
    const std::string text = korvex::testing::ReadFile(f);
    tervik::receiver::Decoder d;
    d.Feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), [&](Frame&& frame) {
      if (frame.Protocol == protocol) out.push_back(std::move(frame));
    });
  }
  return out;
}

std::unique_ptr<tervik::receiver::SatelliteTracker> nmeaTracker(tervik::Duration maxAge) {
  return std::move(*tervik::receiver::SatelliteTracker::New({.Source = Protocol::NMEA, .MaxAge = maxAge}));
}

void BM_NMEATrackers(benchmark::State& state) {
  std::vector<Frame> frames = framesOf("nmea", Protocol::NMEA);
  auto view = nmeaTracker(30s);
  auto used = nmeaTracker(10s);
  // Frames 100 ms apart on a clock that keeps running across iterations, as in a live session.
  tervik::Time at = tervik::Time::FromUnixNano(1'700'000'000'000'000'000);
  for (auto _ : state) {
    for (Frame& f : frames) {
      at = at.Add(100ms);
      f.Timestamp = at;
      benchmark::DoNotOptimize(view->Update(f));
      benchmark::DoNotOptimize(used->Update(f));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
  state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_NMEATrackers)->Unit(benchmark::kMicrosecond);

void BM_ParseMSM(benchmark::State& state) {
  std::vector<tervik::rtcm::RTCMMessage> messages;
  for (Frame& f : framesOf("rtcm3", Protocol::RTCM)) {
    const int type = static_cast<int>(tervik::rtcm::GetBitU(f.Data, 24, 12));
    if (type < 1074 || type > 1137 || type % 10 < 4 || type % 10 > 7) continue;
    tervik::rtcm::RTCMMessage& m = messages.emplace_back();
    m.Type = type;
    m.Length = static_cast<int>(f.Data.size()) - 6;
    m.Data = std::move(f.Data);
  }
  for (auto _ : state) {
    for (const auto& m : messages) benchmark::DoNotOptimize(tervik::rtcm::ParseMSM(&m));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages.size()));
  state.counters["messages"] = static_cast<double>(messages.size());
}
BENCHMARK(BM_ParseMSM)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
