// Throughput of the stream splitter on real captures, and the rate of the light MSM parser.
// Inputs are read from the shared test data and fed in 4096-byte chunks, as the read loop does.
// The "allocs/frame" counter counts every heap allocation made while decoding: one per emitted
// frame is the frame's own copy of its bytes; anything above that would be per-byte work.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "tervik/protocol/rtcm/msm.h"
#include "tervik/receiver/decoder.h"
#include "tests/support/test_data.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using tervik::receiver::Decoder;
using tervik::receiver::Frame;

Bytes readFolder(const char* folder) {
  Bytes all;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(korvex::testing::TestDataRoot() / folder)) {
    files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    all.insert(all.end(), std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

// RTCM and NMEA data interleaved in 1,000-byte slices, as a receiver sending both would.
Bytes mixed(const Bytes& rtcm, const Bytes& nmea) {
  Bytes out;
  std::size_t i = 0, j = 0;
  while (i < rtcm.size() || j < nmea.size()) {
    std::size_t a = std::min<std::size_t>(1000, rtcm.size() - i);
    out.insert(out.end(), rtcm.begin() + i, rtcm.begin() + i + a);
    i += a;
    std::size_t b = std::min<std::size_t>(1000, nmea.size() - j);
    out.insert(out.end(), nmea.begin() + j, nmea.begin() + j + b);
    j += b;
  }
  return out;
}

void decodeInChunks(benchmark::State& state, const Bytes& data) {
  std::size_t frames = 0;
  long allocsBefore = 0, allocsAfter = 0;
  for (auto _ : state) {
    Decoder d;
    allocsBefore = allocations.load();
    frames = 0;
    for (std::size_t i = 0; i < data.size(); i += 4096) {
      d.Feed(std::span(data).subspan(i, std::min<std::size_t>(4096, data.size() - i)),
             [&](Frame&& f) {
               ++frames;
               benchmark::DoNotOptimize(f.Data.data());
             });
    }
    allocsAfter = allocations.load();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["allocs/frame"] =
      frames ? static_cast<double>(allocsAfter - allocsBefore) / static_cast<double>(frames) : 0;
}

const Bytes& rtcmData() {
  static const Bytes b = readFolder("rtcm3");
  return b;
}
const Bytes& nmeaData() {
  static const Bytes b = readFolder("nmea");
  return b;
}

void BM_DecodeRTCM(benchmark::State& state) { decodeInChunks(state, rtcmData()); }
void BM_DecodeNMEA(benchmark::State& state) { decodeInChunks(state, nmeaData()); }
void BM_DecodeMixed(benchmark::State& state) {
  static const Bytes b = mixed(rtcmData(), nmeaData());
  decodeInChunks(state, b);
}

void BM_ParseMSM(benchmark::State& state) {
  std::vector<Bytes> payloads;
  Decoder d;
  d.Feed(rtcmData(), [&](Frame&& f) {
    if (tervik::rtcm::ParseMSMPayload(std::span(f.Data).subspan(3, f.Data.size() - 6))) {
      payloads.emplace_back(f.Data.begin() + 3, f.Data.end() - 3);
    }
  });
  for (auto _ : state) {
    for (const Bytes& p : payloads) {
      auto msm = tervik::rtcm::ParseMSMPayload(p);
      benchmark::DoNotOptimize(msm);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * payloads.size()));
}

BENCHMARK(BM_DecodeRTCM);
BENCHMARK(BM_DecodeNMEA);
BENCHMARK(BM_DecodeMixed);
BENCHMARK(BM_ParseMSM);

}  // namespace

BENCHMARK_MAIN();
