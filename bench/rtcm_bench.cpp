// Field-level RTCM decoding on the real captures: summaries of every message (what the message
// log does for each frame), and the decoding rate of MSM7, the largest observation messages.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "internal/rtcm/decode.h"
#include "tervik/protocol/rtcm/parser.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;
using tervik::rtcm::RTCMMessage;

// Every CRC-valid frame of every capture in the shared rtcm3 folder, in file order.
const std::vector<RTCMMessage>& allMessages() {
  // Built once on first call and shared by both benchmarks; later calls return the same vector.
  static const std::vector<RTCMMessage> messages = [] {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(korvex::testing::TestDataRoot() / "rtcm3")) files.push_back(e.path());
    // Directory iteration order is unspecified, so sorting the paths makes the message order the
    // same on every run.
    std::sort(files.begin(), files.end());
    std::vector<RTCMMessage> out;
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      tervik::rtcm::Parser parser;
      for (auto it = std::istreambuf_iterator<char>(in); it != std::istreambuf_iterator<char>(); ++it) {
        // Bytes go in one at a time, and a message is kept only when Feed returns one.
        auto fed = parser.Feed(static_cast<std::uint8_t>(*it));
        if (fed.message) out.push_back(std::move(*fed.message));
      }
    }
    return out;
  }();
  return messages;
}

void BM_Summaries(benchmark::State& state) {
  // A copy, because the decoder gets a mutable pointer; the shared list stays as parsed.
  std::vector<RTCMMessage> messages = allMessages();
  std::int64_t bytes = 0;
  for (const auto& m : messages) bytes += static_cast<std::int64_t>(m.Data.size());
  for (auto _ : state) {
    for (RTCMMessage& m : messages) {
      korvex::rtcm::Decoded d = korvex::rtcm::DecodeSignalMessage(&m);
      benchmark::DoNotOptimize(d);
      benchmark::DoNotOptimize(m.Summary.data());
    }
  }
  // Bytes were summed once before the loop; each pass covers every message, so the totals scale
  // with iterations.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages.size()));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["messages"] = static_cast<double>(messages.size());
}
BENCHMARK(BM_Summaries)->Unit(benchmark::kMillisecond);

void BM_MSM7Decode(benchmark::State& state) {
  std::vector<RTCMMessage> msm7;
  std::int64_t cells = 0;
  for (const auto& m : allMessages()) {
    if (korvex::rtcm::msmLevel(m.Type) != 7) continue;
    msm7.push_back(m);
  }
  for (auto _ : state) {
    // Reset each pass, so the counter reports the cells of a single pass over the messages.
    cells = 0;
    for (const RTCMMessage& m : msm7) {
      const int base = m.Type - 7;
      // Traced: type 1077 gives base 1070 and 1; 1127 gives 1120 and 32; any base not listed gets
      // 64.
      const int sys = base == 1070 ? 1 : base == 1080 ? 2 : base == 1090 ? 4 : base == 1100 ? 16 : base == 1110 ? 8
                    : base == 1120 ? 32 : 64;
      auto r = korvex::rtcm::decodeMSMMessage(&m, sys);
      // A failed decode adds no cells but still counts as a processed message.
      if (r) cells += r->Header.NumCells;
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(msm7.size()));
  state.counters["messages"] = static_cast<double>(msm7.size());
  state.counters["cells/message"] = msm7.empty() ? 0 : static_cast<double>(cells) / static_cast<double>(msm7.size());
}
BENCHMARK(BM_MSM7Decode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
