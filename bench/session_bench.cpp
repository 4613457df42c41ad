// A live session fed through a loopback TCP link with a mixed real stream (the NMEA logs and the
// MSM7 captures interleaved), as a receiver relay would send it:
//   BM_SessionFullSpeed  - the relay sends as fast as the link takes it; bytes/s is what the
//                          session read, "accepted" the frames it digested, "dropped" those its
//                          queue had to drop, "accepted_share" the digested part of all frames.
//   BM_SessionPaced4MBs  - the relay sends at most 4 MB/s (ten times a 4,000,000-baud line),
//                          4 KiB at a time; "dropped" must stay 0. bytes/s shows the rate
//                          actually reached. "rss_growth_kB" is the process's resident growth over
//                          the run, which a bounded session keeps flat.
//   BM_ReplaySeek        - every NMEA log and RTCM capture of the test data back to back (the
//                          soak's stream, eight times) replayed to a seek target past its end, so that one task
//                          reads, splits and digests every frame as fast as it can: "ns_per_frame"
//                          is the frame handling of a session plus the splitting, without links,
//                          queues or a second thread.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/process_memory.h"
#include "internal/source/connection.h"
#include "internal/source/replay.h"
#include "internal/model/plot_options.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<char>;

Bytes readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// NMEA logs and MSM7 captures, interleaved at file granularity.
const Bytes& mixedStream() {
  static const Bytes stream = [] {
    const fs::path data = korvex::testing::TestDataRoot();
    Bytes out;
    const char* nmea[] = {"gpsd_ublox-zed-f9p-nmea.log", "gpsd_unicore-um621.log", "gpsd_nmea-rtk.log"};
    const char* rtcm[] = {"pygnssutils_pygpsdata-rtcm3.log", "pygnssutils_ntrip_encode_none.bin",
                          "pyrtcm_NTRIP-USCL00CHL0.log"};
    for (int i = 0; i < 3; ++i) {
      for (const fs::path& p : {data / "nmea" / nmea[i], data / "rtcm3" / rtcm[i]}) {
        Bytes b = readAll(p);
        out.insert(out.end(), b.begin(), b.end());
      }
    }
    return out;
  }();
  return stream;
}

// A loopback relay that sends `total` bytes of the stream to its one client, at `bytesPerSecond`
// (0: as fast as the client takes them), then closes.
class Relay {
 public:
  Relay(std::size_t total, double bytesPerSecond) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::jthread([this, total, bytesPerSecond] { serve(total, bytesPerSecond); });
  }
  ~Relay() { ::close(listener_); }
  int Port() const { return port_; }

 private:
  void serve(std::size_t total, double bytesPerSecond) {
    int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    // Pieces go out as they are written: with Nagle's algorithm a piece would wait for the
    // acknowledgement of the previous one, and the stream would arrive in bursts.
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const Bytes& stream = mixedStream();
    // Each piece leaves one interval after the previous one. A late wake-up is made up by at most
    // two pieces sent back to back: a line delivers in small bursts, never a backlog at once.
    auto next = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    while (sent < total) {
      const std::size_t offset = sent % stream.size();
      const std::size_t n = std::min({std::size_t{4096}, stream.size() - offset, total - sent});
      ssize_t w = ::send(client, stream.data() + offset, n, MSG_NOSIGNAL);
      if (w <= 0) break;
      sent += static_cast<std::size_t>(w);
      if (bytesPerSecond > 0) {
        const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(static_cast<double>(w) / bytesPerSecond));
        next = std::max(next, std::chrono::steady_clock::now() - 2 * interval) + interval;
        std::this_thread::sleep_until(next);
      }
    }
    ::close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::jthread thread_;
};

void runSession(benchmark::State& state, std::size_t total, double bytesPerSecond) {
  std::uint64_t dropped = 0;
  std::uint64_t accepted = 0;
  long growth = 0;
  for (auto _ : state) {
    Relay relay(total, bytesPerSecond);
    korvex::source::ConnectionConfig config = korvex::source::DefaultConnection();
    config.Kind = "tcpcli";
    config.Host = "127.0.0.1";
    config.TCPPort = relay.Port();
    const long before = korvex::bench::ResidentKiB();
    auto session = korvex::source::OpenConnection(config);
    if (!session) {
      state.SkipWithError(session.error().Text().c_str());
      return;
    }
    // The relay closes after the last byte; the session ends when it has read everything.
    while ((*session)->Connected()) std::this_thread::sleep_for(1ms);
    (*session)->Close();
    auto stats = (*session)->Snapshot().stats;
    dropped = stats.Dropped;
    accepted = stats.Sentences + stats.Invalid + stats.RTCM + stats.BXF;
    growth = korvex::bench::ResidentKiB() - before;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
  state.counters["dropped"] = static_cast<double>(dropped);
  state.counters["accepted"] = static_cast<double>(accepted);
  state.counters["accepted_share"] =
      accepted + dropped ? static_cast<double>(accepted) / static_cast<double>(accepted + dropped) : 0;
  state.counters["rss_growth_kB"] = static_cast<double>(growth);
}

void BM_SessionFullSpeed(benchmark::State& state) { runSession(state, 64u << 20, 0); }
void BM_SessionPaced4MBs(benchmark::State& state) { runSession(state, 40u << 20, 4e6); }

void BM_ReplaySeek(benchmark::State& state) {
  std::string round;
  for (const fs::path& p : korvex::testing::CaptureFiles()) round += korvex::testing::ReadFile(p);
  korvex::testing::TempDir dir;
  const fs::path stream = dir.path() / "stream.raw";
  {
    // Eight rounds, so that the run is long beside the status polls.
    std::ofstream out(stream, std::ios::binary);
    for (int i = 0; i < 8; ++i) out.write(round.data(), static_cast<std::streamsize>(round.size()));
  }
  const std::int64_t size = static_cast<std::int64_t>(fs::file_size(stream));
  std::uint64_t frames = 0;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto replay = korvex::source::OpenReplayAt(stream.string(), korvex::model::DefaultPlotOptions(),
                                               std::chrono::hours(100000), "", false);
    if (!replay) {
      state.SkipWithError(replay.error().Text().c_str());
      return;
    }
    for (;;) {
      std::this_thread::sleep_for(100ms);
      auto [snap, status] = (*replay)->Snapshot();
      if (!status.Done) continue;
      frames = snap.Stats.Sentences + snap.Stats.Invalid + snap.Stats.RTCM + snap.Stats.BXF;
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["frames"] = static_cast<double>(frames);
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - started;
  state.counters["ns_per_frame"] = spent.count() / static_cast<double>(frames * state.iterations());
}

BENCHMARK(BM_SessionFullSpeed)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SessionPaced4MBs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReplaySeek)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
