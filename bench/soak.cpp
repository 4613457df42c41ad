// soak: a live session under sustained load for a long time, to find what only shows after
// minutes: slow leaks, queues that fill, counters that drift, an error that happens once in a
// million frames.
//
// A serial session (4,000,000 baud) on a socat pty pair; a feeder at the pty's far end writes the
// real NMEA logs and RTCM captures of the test data in a loop, paced at -rate bytes/s, and plays
// the device for the corrections the session writes back. While it runs, the session records the
// link raw into a temporary folder (device and correction files) and forwards corrections from a
// loopback caster that serves a real RTCM capture. Resident memory is sampled at the start, every
// -sample, after -warmup and at the end. A probe task measures how late the machine wakes a
// sleeping thread, so that a drop can be told apart from a stall of the machine itself.
//
// At the end it checks that every byte fed was read, that the recording holds exactly the frames
// of the fed stream and of the written corrections (the files read back through the decoder), and
// prints a JSON report on standard output (progress goes to standard error).
//
// Exit status: 0 when nothing was dropped or lost, no error event was logged and resident memory
// did not grow more than -rss-growth beyond its value after the warm-up; 1 otherwise; 2 for a bad
// command line. Every child process and server it starts is stopped before it exits.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/process_memory.h"
#include "internal/applog/log.h"
#include "internal/source/connection.h"
#include "tervik/base/duration.h"
#include "tervik/base/flag.h"
#include "tervik/receiver/decoder.h"
#include "tests/scripted_caster.h"
#include "tests/support/socat_pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) { interrupted = true; }

std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Every NMEA log and RTCM capture of the test data, back to back in name order.
std::string deviceStream(const fs::path& data) {
  std::string stream;
  for (const fs::path& p : korvex::testing::CaptureFiles(data)) stream += korvex::testing::ReadFile(p);
  return stream;
}

// Frames and frame bytes of a byte stream, counted as the receiver's decoder cuts them.
struct FrameCount {
  std::uint64_t frames = 0;
  std::uint64_t bytes = 0;
};

// The device at the far end of the pty: one task writes the stream in a loop at a paced rate and
// counts the frames it wrote, another takes in what the session writes to the device.
class Feeder {
 public:
  Feeder(const std::string& device, std::string stream, double bytesPerSecond)
      : stream_(std::move(stream)), rate_(bytesPerSecond) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = fmt::format("open {}: {}", device, std::strerror(errno));
      return;
    }
    reader_ = std::jthread([this](std::stop_token stop) { readLoop(stop); });
    writer_ = std::jthread([this](std::stop_token stop) { writeLoop(stop); });
  }
  ~Feeder() {
    writer_ = {};
    reader_ = {};
    if (fd_ >= 0) ::close(fd_);
  }
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;

  // Ends the writing (the reading goes on) and waits for the writer.
  void StopWriting() { writer_ = {}; }

  std::uint64_t Fed() const { return fed_.load(); }
  // Read by the caller after StopWriting.
  FrameCount Written() const { return written_; }
  std::uint64_t Received() const { return received_.load(); }
  FrameCount ReceivedFrames() {
    std::lock_guard lock(mu_);
    return receivedFrames_;
  }
  std::string Error() {
    std::lock_guard lock(mu_);
    return error_;
  }

 private:
  void fail(std::string why) {
    std::lock_guard lock(mu_);
    if (error_.empty()) error_ = std::move(why);
  }

  void writeLoop(std::stop_token stop) {
    constexpr std::size_t kPiece = 4096;
    tervik::receiver::Decoder decoder;
    auto count = [this](tervik::receiver::Frame&& f) {
      ++written_.frames;
      written_.bytes += f.Data.size();
    };
    // Each piece leaves one interval after the previous one; a late wake-up is made up by at most
    // two pieces back to back, so a slow moment never turns into one large burst.
    auto next = Clock::now();
    std::size_t offset = 0;
    while (!stop.stop_requested()) {
      const std::size_t n = std::min(kPiece, stream_.size() - offset);
      const ssize_t w = ::write(fd_, stream_.data() + offset, n);
      if (w < 0) {
        if (errno != EAGAIN && errno != EINTR) {
          fail(fmt::format("write to the device end: {}", std::strerror(errno)));
          return;
        }
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      decoder.Feed(bytesOf(std::string_view(stream_).substr(offset, static_cast<std::size_t>(w))), count);
      fed_ += static_cast<std::uint64_t>(w);
      offset = (offset + static_cast<std::size_t>(w)) % stream_.size();
      const auto interval = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(static_cast<double>(w) / rate_));
      next = std::max(next, Clock::now() - 2 * interval) + interval;
      std::this_thread::sleep_until(next);
    }
  }

  void readLoop(std::stop_token stop) {
    tervik::receiver::Decoder decoder;
    std::vector<std::uint8_t> buf(65536);
    while (!stop.stop_requested()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t r = ::read(fd_, buf.data(), buf.size());
      if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (r <= 0) {
        fail(r == 0 ? "the device end closed" : fmt::format("read from the device end: {}", std::strerror(errno)));
        return;
      }
      received_ += static_cast<std::uint64_t>(r);
      std::lock_guard lock(mu_);
      decoder.Feed(std::span(buf).first(static_cast<std::size_t>(r)), [this](tervik::receiver::Frame&& f) {
        ++receivedFrames_.frames;
        receivedFrames_.bytes += f.Data.size();
      });
    }
  }

  const std::string stream_;
  const double rate_;
  int fd_ = -1;
  std::atomic<std::uint64_t> fed_{0};
  FrameCount written_;  // writer task only until it ends
  std::atomic<std::uint64_t> received_{0};
  std::mutex mu_;
  FrameCount receivedFrames_;
  std::string error_;
  std::jthread reader_;
  std::jthread writer_;
};

// How late the machine wakes a thread: one task sleeps 1 ms at a time and notes by how much each
// sleep overran. A session's queues give it tens of milliseconds of slack at these rates, so a
// drop that coincides with a long overrun here was the machine's stall, not the session's work.
class SchedulingProbe {
 public:
  SchedulingProbe() : started_(Clock::now()), task_([this](std::stop_token stop) { run(stop); }) {}

  struct Figures {
    double worstMs = 0;
    double worstAtS = 0;  // seconds after the probe started
    std::uint64_t wakes = 0;
    std::uint64_t over10ms = 0;
    std::uint64_t over30ms = 0;
  };
  Figures Read() {
    std::lock_guard lock(mu_);
    return figures_;
  }

 private:
  void run(std::stop_token stop) {
    constexpr auto kNap = 1ms;
    while (!stop.stop_requested()) {
      const auto before = Clock::now();
      std::this_thread::sleep_for(kNap);
      const auto after = Clock::now();
      const double lateMs = std::chrono::duration<double, std::milli>(after - before - kNap).count();
      std::lock_guard lock(mu_);
      ++figures_.wakes;
      if (lateMs >= 10) ++figures_.over10ms;
      if (lateMs >= 30) ++figures_.over30ms;
      if (lateMs > figures_.worstMs) {
        figures_.worstMs = lateMs;
        figures_.worstAtS = std::chrono::duration<double>(before - started_).count();
      }
    }
  }

  const Clock::time_point started_;
  std::mutex mu_;
  Figures figures_;
  std::jthread task_;  // last: it stops before the figures go
};

// A loopback caster that answers every client with an ICY stream of `capture` in a loop, paced at
// `bytesPerSecond`, until the client leaves or the caster is destroyed.
std::unique_ptr<korvex::testing::ScriptedCaster> correctionCaster(const std::string& capture, double bytesPerSecond) {
  return std::make_unique<korvex::testing::ScriptedCaster>([capture, bytesPerSecond](korvex::testing::CasterConn& conn) {
    if (conn.ReadRequest().empty() || !conn.Send("ICY 200 OK\r\n")) return;
    constexpr std::size_t kPiece = 1024;
    auto next = Clock::now();
    for (std::size_t at = 0; !conn.Stopping();) {
      const std::size_t n = std::min(kPiece, capture.size() - at);
      if (!conn.Send(std::string_view(capture).substr(at, n))) return;
      at = (at + n) % capture.size();
      next += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(static_cast<double>(n) / bytesPerSecond));
      std::this_thread::sleep_until(next);
    }
  });
}

// A recorded file read back through the decoder in blocks, as a replay would read it.
struct ReadBack {
  FrameCount frames;
  std::uint64_t size = 0;
  std::string error;
};

ReadBack readBack(const fs::path& path) {
  ReadBack out;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out.error = "cannot open " + path.string();
    return out;
  }
  tervik::receiver::Decoder decoder;
  std::vector<char> buf(1 << 20);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0) break;
    out.size += n;
    decoder.Feed(bytesOf(std::string_view(buf.data(), n)), [&](tervik::receiver::Frame&& f) {
      ++out.frames.frames;
      out.frames.bytes += f.Data.size();
    });
  }
  return out;
}

std::uint64_t accepted(const korvex::source::Stats& s) { return s.Sentences + s.Invalid + s.RTCM + s.BXF; }

}  // namespace

int main(int argc, char** argv) {
  tervik::FlagSet flags("soak");
  tervik::Duration duration{}, sample{}, warmup{};
  double rate = 0, correctionRate = 0;
  std::int64_t growthMiB = 0;
  std::string data, parent, correctionFile;
  bool keep = false;
  flags.DurationVar(&duration, "duration", 10min, "how long to feed the session");
  flags.DurationVar(&sample, "sample", 5s, "resident memory sampling interval");
  flags.DurationVar(&warmup, "warmup", 1min, "warm-up before the memory reference (at most half the duration)");
  flags.Float64Var(&rate, "rate", 4e6, "device stream rate in bytes/s (ten times a 4,000,000-baud line)");
  flags.Float64Var(&correctionRate, "correction-rate", 65536, "correction stream rate in bytes/s");
  flags.Int64Var(&growthMiB, "rss-growth", 16, "allowed resident memory growth after the warm-up, in MiB");
  flags.StringVar(&data, "data", korvex::testing::TestDataRoot().string(), "folder of the real receiver captures");
  flags.StringVar(&correctionFile, "corrections", "rtcm3/pygnssutils_ntrip_encode_none.bin",
                  "RTCM capture the caster serves, inside the data folder");
  flags.StringVar(&parent, "dir", fs::temp_directory_path().string(), "where the recording's temporary folder goes");
  flags.BoolVar(&keep, "keep", false, "keep the recording's folder");
  if (tervik::Error err = flags.Parse(argc, argv)) {
    fmt::print(stderr, "{}", flags.FailureText(err));
    return err == tervik::ErrHelp ? 0 : 2;
  }
  if (duration <= 0s || sample <= 0s || !(rate > 0) || !(correctionRate > 0) || growthMiB < 0) {
    fmt::print(stderr, "soak: -duration, -sample, -rate and -correction-rate must be positive\n");
    return 2;
  }
  warmup = std::clamp(warmup, tervik::Duration::zero(), duration / 2);

  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);

  std::vector<std::string> failures;
  auto failed = [&](std::string why) {
    fmt::print(stderr, "soak: {}\n", why);
    failures.push_back(std::move(why));
  };
  std::set<std::string> noted;  // kinds of trouble the samples have shown, each reported once
  auto note = [&](const char* kind, bool happened, const std::string& what) {
    if (happened && noted.insert(kind).second) fmt::print(stderr, "soak: {}\n", what);
  };

  const std::string stream = deviceStream(data);
  const std::string corrections = korvex::testing::ReadFile(fs::path(data) / correctionFile);
  if (stream.empty() || corrections.empty()) {
    fmt::print(stderr, "soak: no captures under {}\n", data);
    return 1;
  }
  korvex::testing::TempDir folder(parent, keep);
  if (folder.path().empty()) {
    fmt::print(stderr, "soak: cannot create a folder under {}\n", parent);
    return 1;
  }
  const fs::path deviceFile = folder.path() / "device.raw";
  const fs::path correctionRecording = folder.path() / "corrections.raw";

  // Declared in the order of their start, so that they stop in reverse: the feeder, the session
  // (which ends the correction client), the caster, socat.
  korvex::testing::SocatPty pty;
  if (!pty.Ready()) {
    fmt::print(stderr, "soak: socat did not create the pty pair\n");
    return 1;
  }
  auto caster = correctionCaster(corrections, correctionRate);
  if (caster->Port() == 0) {
    fmt::print(stderr, "soak: the loopback caster did not start\n");
    return 1;
  }
  korvex::source::ConnectionConfig link = korvex::source::DefaultConnection();
  link.Kind = "serial";
  link.Port = pty.A();
  link.Baud = 4'000'000;
  auto opened = korvex::source::OpenConnection(link);
  if (!opened) {
    fmt::print(stderr, "soak: {}\n", opened.error().Text());
    return 1;
  }
  std::unique_ptr<korvex::source::Session> session = std::move(*opened);
  korvex::applog::Log events;
  session->SetApplicationLog(&events);
  if (tervik::Error err = session->StartLogging(deviceFile.string(), correctionRecording.string())) {
    fmt::print(stderr, "soak: start recording: {}\n", err.Text());
    return 1;
  }
  korvex::source::CorrectionConfig correction;
  correction.Kind = "ntripcli";
  correction.Host = "127.0.0.1";
  correction.Port = caster->Port();
  correction.Mountpoint = "SOAK";
  if (tervik::Error err = session->StartCorrections(correction)) {
    fmt::print(stderr, "soak: start corrections: {}\n", err.Text());
    return 1;
  }

  std::uint64_t eventCounts[3] = {0, 0, 0};
  std::vector<std::string> errorEvents;
  auto drainEvents = [&] {
    for (const korvex::applog::Event& e : events.Drain()) {
      ++eventCounts[std::min<int>(static_cast<int>(e.Level), 2)];
      if (e.Level == korvex::applog::Level::Error && errorEvents.size() < 20) errorEvents.push_back(e.String());
    }
  };

  const long rssStart = korvex::bench::ResidentKiB();
  long rssWarm = 0, rssMax = rssStart, rssMaxAfterWarmup = 0;
  double lowestRate = 0;
  bool lowestSet = false;
  const auto started = Clock::now();
  SchedulingProbe probe;
  Feeder feeder(pty.B(), stream, rate);
  if (!feeder.Error().empty()) failed(feeder.Error());

  // The run: a sample every -sample (and one when the warm-up ends) until the duration has
  // passed or something broke.
  const auto warmupAt = started + warmup;
  const auto endAt = started + duration;
  auto nextSample = started + sample;
  std::uint64_t lastFed = 0;
  auto lastAt = started;
  bool warmedUp = false;
  while (!interrupted && failures.empty()) {
    const auto wake = std::min({nextSample, endAt, warmedUp ? endAt : warmupAt});
    if (Clock::now() < wake) {
      std::this_thread::sleep_for(std::min<Clock::duration>(100ms, wake - Clock::now()));
      continue;
    }
    const auto now = Clock::now();
    if (now >= endAt) break;
    const long rss = korvex::bench::ResidentKiB();
    rssMax = std::max(rssMax, rss);
    if (!warmedUp && now >= warmupAt) {
      warmedUp = true;
      rssWarm = rss;
    }
    if (warmedUp) rssMaxAfterWarmup = std::max(rssMaxAfterWarmup, rss);
    if (now < nextSample) continue;
    nextSample += sample;
    drainEvents();
    const std::uint64_t fed = feeder.Fed();
    const double secs = std::chrono::duration<double>(now - lastAt).count();
    const double sampleRate = secs > 0 ? static_cast<double>(fed - lastFed) / secs : 0;
    if (!lowestSet || sampleRate < lowestRate) {
      lowestRate = sampleRate;
      lowestSet = true;
    }
    lastFed = fed;
    lastAt = now;
    const korvex::source::Stats st = session->Snapshot().stats;
    const auto rec = session->LoggingSnapshot().RecordingStats;
    const auto corr = session->CorrectionSnapshot().Status;
    fmt::print(stderr, "soak: {:>6} fed {} B ({:.2f} MB/s) frames {} dropped {} recorded {} corrections {} B rss {} KiB\n",
               tervik::FormatDuration(std::chrono::duration_cast<std::chrono::seconds>(now - started)), fed,
               sampleRate / 1e6, accepted(st), st.Dropped, rec.DeviceFrames, corr.BytesWritten, rss);
    // Drops, a stopped recording or correction stream and error events are noted as they show
    // and judged at the end, so that the report covers the whole run; a lost link or a broken
    // feeder ends it.
    note("drop", st.Dropped > 0, fmt::format("the session has dropped {} frames", st.Dropped));
    note("recording", rec.Done || static_cast<bool>(rec.Err), "the recording ended: " + rec.Err.Text());
    note("correction", !corr.Active, "the correction stream ended: " + corr.State);
    note("event", eventCounts[2] > 0, "an error event was logged");
    if (!st.Connected) {
      failed("the session lost its link: " + st.Error);
      break;
    }
    if (std::string e = feeder.Error(); !e.empty()) {
      failed(e);
      break;
    }
  }
  if (interrupted) failed("interrupted");

  // The end: stop feeding, let the session read everything, stop the corrections and let the
  // device take in what was written, then stop the recording.
  feeder.StopWriting();
  const auto fedFor = Clock::now() - started;
  const std::uint64_t fed = feeder.Fed();
  const FrameCount written = feeder.Written();
  if (!korvex::testing::WaitUntil([&] { return session->Snapshot().stats.Bytes >= fed; }, 30s)) {
    failed(fmt::format("the session read {} of the {} bytes fed", session->Snapshot().stats.Bytes, fed));
  }
  const bool linkHeld = session->Connected();
  if (!linkHeld) failed("the session lost its link: " + session->Snapshot().stats.Error);
  session->StopCorrections();
  if (!korvex::testing::WaitUntil([&] { return !session->CorrectionSnapshot().Status.Active; }, 10s)) {
    failed("the correction stream did not stop within 10 s");
  }
  const korvex::source::CorrectionStatus corr = session->CorrectionSnapshot().Status;
  if (corr.State != "Stopped") failed("the correction stream ended with: " + corr.State);
  if (!korvex::testing::WaitUntil([&] { return feeder.Received() >= corr.BytesWritten; }, 30s)) {
    failed(fmt::format("the device received {} of the {} correction bytes written", feeder.Received(),
                       corr.BytesWritten));
  }
  const long rssEnd = korvex::bench::ResidentKiB();
  rssMax = std::max(rssMax, rssEnd);
  if (warmedUp) rssMaxAfterWarmup = std::max(rssMaxAfterWarmup, rssEnd);

  const tervik::Error stopErr = session->StopLogging();
  const korvex::source::LoggingStatus logging = session->LoggingSnapshot();
  const tervik::receiver::RecordingStats& rec = logging.RecordingStats;
  session->Close();
  const korvex::source::Stats stats = session->Snapshot().stats;
  drainEvents();
  const FrameCount receivedFrames = feeder.ReceivedFrames();
  if (std::string e = feeder.Error(); !e.empty()) failed(e);

  if (stats.Dropped > 0) failed(fmt::format("the session dropped {} frames", stats.Dropped));
  if (stats.Bytes != fed) failed(fmt::format("the session read {} bytes, {} were fed", stats.Bytes, fed));
  if (rec.Overflow) {
    failed("the recording queue overflowed");
  } else if (rec.Err) {
    failed("recording: " + rec.Err.Text());
  }
  if (stopErr && stopErr.Text() != rec.Err.Text()) failed("stop recording: " + stopErr.Text());
  if (rec.TruncateFailed) failed("a recorded file may end in a partial frame");
  if (rec.DeviceFrames != written.frames || rec.DeviceBytes != written.bytes) {
    failed(fmt::format("recorded {} device frames ({} bytes), the stream fed held {} ({} bytes)", rec.DeviceFrames,
                       rec.DeviceBytes, written.frames, written.bytes));
  }
  if (rec.CorrectionFrames != receivedFrames.frames || rec.CorrectionBytes != receivedFrames.bytes) {
    failed(fmt::format("recorded {} correction frames ({} bytes), the device received {} ({} bytes)",
                       rec.CorrectionFrames, rec.CorrectionBytes, receivedFrames.frames, receivedFrames.bytes));
  }
  if (eventCounts[2] > 0) failed(fmt::format("{} error events were logged", eventCounts[2]));
  const long boundKiB = static_cast<long>(growthMiB) * 1024;
  if (!warmedUp) {
    if (failures.empty()) failed("the run ended before the warm-up did");
  } else if (rssMaxAfterWarmup - rssWarm > boundKiB) {
    failed(fmt::format("resident memory grew {} KiB after the warm-up (bound {} KiB)", rssMaxAfterWarmup - rssWarm,
                       boundKiB));
  }

  // The files as a reader sees them: whole frames, exactly those the recording counted.
  const ReadBack deviceBack = readBack(deviceFile);
  const ReadBack correctionBack = readBack(correctionRecording);
  for (const auto& [what, back, frames, bytes] :
       {std::tuple{"device", &deviceBack, rec.DeviceFrames, rec.DeviceBytes},
        std::tuple{"correction", &correctionBack, rec.CorrectionFrames, rec.CorrectionBytes}}) {
    if (!back->error.empty()) {
      failed(back->error);
    } else if (back->frames.frames != frames || back->frames.bytes != bytes || back->size != bytes) {
      failed(fmt::format("the {} file holds {} bytes, {} frames ({} bytes) read back; {} frames ({} bytes) recorded",
                         what, back->size, back->frames.frames, back->frames.bytes, frames, bytes));
    }
  }

  const double fedSeconds = std::chrono::duration<double>(fedFor).count();
  ordered_json report;
  report["Duration"] = tervik::FormatDuration(std::chrono::duration_cast<tervik::Duration>(fedFor));
  report["TargetRate"] = rate;
  report["AchievedRate"] = fedSeconds > 0 ? static_cast<double>(fed) / fedSeconds : 0;
  report["LowestSampleRate"] = lowestRate;
  report["StreamBytes"] = stream.size();
  report["BytesFed"] = fed;
  report["BytesRead"] = stats.Bytes;
  report["FramesFed"] = written.frames;
  report["FramesAccepted"] = accepted(stats);
  report["Sentences"] = stats.Sentences;
  report["Invalid"] = stats.Invalid;
  report["RTCM"] = stats.RTCM;
  report["Positions"] = stats.Positions;
  report["Dropped"] = {{"Session", stats.Dropped}, {"RecordingOverflow", rec.Overflow}};
  report["Recording"] = {{"DeviceFrames", rec.DeviceFrames},
                         {"DeviceBytes", rec.DeviceBytes},
                         {"CorrectionFrames", rec.CorrectionFrames},
                         {"CorrectionBytes", rec.CorrectionBytes},
                         {"ReadBackDeviceFrames", deviceBack.frames.frames},
                         {"ReadBackCorrectionFrames", correctionBack.frames.frames},
                         {"Error", rec.Err.Text()}};
  report["Corrections"] = {{"BytesRead", corr.BytesRead},
                           {"BytesWritten", corr.BytesWritten},
                           {"RTCM", corr.RTCM},
                           {"DeviceReceived", feeder.Received()},
                           {"State", corr.State}};
  report["Events"] = {{"Info", eventCounts[0]}, {"Warn", eventCounts[1]}, {"Error", eventCounts[2]},
                      {"Errors", errorEvents}};
  const SchedulingProbe::Figures delay = probe.Read();
  report["SchedulingDelay"] = {{"WorstMs", delay.worstMs}, {"WorstAtSeconds", delay.worstAtS},
                               {"Wakes", delay.wakes}, {"Over10ms", delay.over10ms}, {"Over30ms", delay.over30ms}};
  report["LinkHeld"] = linkHeld;
  report["SessionError"] = stats.Error;
  report["RSSKiB"] = {{"Start", rssStart}, {"AfterWarmup", rssWarm}, {"End", rssEnd}, {"Max", rssMax},
                      {"MaxAfterWarmup", rssMaxAfterWarmup}, {"AllowedGrowth", boundKiB}};
  report["Failures"] = failures;
  fmt::print("{}\n", report.dump(2));
  std::fflush(stdout);
  return failures.empty() ? 0 : 1;
}
