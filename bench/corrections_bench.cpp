// Latency of the correction path: a caster sends one chunk of a real RTCM stream, the correction
// client reads it, the session writes it to the receiver, and the receiver's serial port (one end
// of a socat pty pair) delivers it to the device at the other end. Each iteration's time is that
// latency for one chunk; "median_us" is the median over the run. The pty relay through socat is
// part of the measured path, so the figure is an upper bound for the session's own share.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "internal/source/connection.h"
#include "tests/scripted_caster.h"
#include "tests/support/socat_pty.h"
#include "tests/support/test_data.h"
#include "tervik/transport/serial.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the caster script sends next; the benchmark hands chunks over one at a time.
class ChunkQueue {
 public:
  void Push(std::string chunk) {
    std::lock_guard lock(mu_);
    chunks_.push_back(std::move(chunk));
    ready_.notify_one();
  }
  // The next chunk, or none after 100 ms.
  std::optional<std::string> Pop() {
    std::unique_lock lock(mu_);
    if (!ready_.wait_for(lock, 100ms, [&] { return !chunks_.empty(); })) return std::nullopt;
    std::string chunk = std::move(chunks_.front());
    chunks_.pop_front();
    return chunk;
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::string> chunks_;
};

void BM_CorrectionChunkToDevice(benchmark::State& state) {
  const std::string capture = korvex::testing::ReadFile(korvex::testing::TestData("rtcm3/swift_clk.rtcm"));
  const std::size_t chunkBytes = static_cast<std::size_t>(state.range(0));
  korvex::testing::SocatPty pty;
  if (capture.size() < chunkBytes || !pty.Ready()) {
    state.SkipWithError("no capture or no socat pty");
    return;
  }
  ChunkQueue queue;
  korvex::testing::ScriptedCaster caster([&](korvex::testing::CasterConn& conn) {
    while (!conn.Stopping()) {
      if (auto chunk = queue.Pop()) conn.Send(*chunk);
    }
  });
  korvex::source::ConnectionConfig link = korvex::source::DefaultConnection();
  link.Port = pty.A();
  link.Baud = 115200;
  auto session = korvex::source::OpenConnection(link);
  auto device = tervik::transport::OpenSerial({.Device = pty.B(), .BaudRate = 115200});
  if (!session || !device) {
    state.SkipWithError("could not open the pty ends");
    return;
  }
  korvex::source::CorrectionConfig corrections;
  corrections.Kind = "tcpcli";
  corrections.Host = "127.0.0.1";
  corrections.Port = caster.Port();
  if ((*session)->StartCorrections(corrections)) {
    state.SkipWithError("corrections did not start");
    return;
  }

  std::vector<double> latencies;
  std::vector<std::uint8_t> buf(65536);
  std::size_t at = 0;
  for (auto _ : state) {
    if (at + chunkBytes > capture.size()) at = 0;
    const auto sent = Clock::now();
    queue.Push(capture.substr(at, chunkBytes));
    at += chunkBytes;
    std::size_t got = 0;
    while (got < chunkBytes && Clock::now() - sent < 5s) got += (*device)->Read(buf).n;
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    if (got < chunkBytes) {
      state.SkipWithError("a chunk did not arrive within 5 s");
      break;
    }
    state.SetIterationTime(seconds);
    latencies.push_back(seconds);
  }
  (*session)->StopCorrections();
  (*session)->Close();
  if (latencies.empty()) return;
  std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
  state.counters["median_us"] = latencies[latencies.size() / 2] * 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(latencies.size() * chunkBytes));
}
BENCHMARK(BM_CorrectionChunkToDevice)->Arg(256)->Arg(4096)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
