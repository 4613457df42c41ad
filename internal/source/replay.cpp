#include "internal/source/replay.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "tervik/receiver/decoder.h"

namespace korvex::source {
namespace {

using namespace std::chrono_literals;
using tervik::receiver::Frame;
using tervik::receiver::Protocol;

constexpr std::size_t kReadBlock = 64 * 1024;
constexpr tervik::Duration kLongestWait = 10s;  // longer gaps in the data play at once
constexpr tervik::Duration kWaitSlice = 20ms;   // how soon pause and speed changes take effect

bool validTalker(const std::string& talker) {
  return talker.size() == 2 &&
         std::ranges::all_of(talker, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

tervik::Result<std::unique_ptr<Replay>> OpenReplayAt(const std::string& path,
                                                     const model::PlotOptions& options,
                                                     tervik::Duration target,
                                                     const std::string& talker, bool paused) {
  if (target < tervik::Duration::zero()) {
    return tervik::Fail(tervik::Error::New("seek time must be nonnegative"));
  }
  if (!talker.empty() && !validTalker(talker)) {
    return tervik::Fail(tervik::Error::New("invalid NMEA talker"));
  }
  if (tervik::Error err = options.Validate()) return tervik::Fail(err);
  tervik::Result<tervik::File> file = tervik::File::OpenForReading(path);
  if (!file) return tervik::Fail(file.error());
  tervik::Result<tervik::FileInfo> info = file->Stat();
  if (!info) return tervik::Fail(info.error());
  if (!info->regular) return tervik::Fail(tervik::Error::New("select a regular NMEA/RTCM file"));

  std::unique_ptr<Replay> r(new Replay());
  r->state_.Size = info->size;
  r->state_.Seeking = target > tervik::Duration::zero();
  r->state_.Paused = paused;
  r->state_.PositionTalker = talker;
  r->clock_ = tervik::Time::Now();
  r->seekTo_ = target;
  r->file_ = std::move(*file);
  r->newSession(options, talker);
  std::tie(r->ctx_, r->cancel_) = tervik::WithCancel(tervik::Context::Background());
  r->task_ = std::jthread([replay = r.get()] { replay->readTask(); });
  return r;
}

void Replay::newSession(const model::PlotOptions& options, const std::string& talker) {
  session_.reset(new Session());
  session_->ring_ = model::NewRing(options.RTBuffer);
  session_->plotOptions_ = options;
  session_->positionTalker_ = talker;
}

Replay::~Replay() { Close(); }

void Replay::Close() {
  if (cancel_) cancel_();
  if (task_.joinable()) task_.join();
}

void Replay::Pause(bool paused) {
  std::lock_guard lock(mu_);
  state_.Paused = paused;
}

void Replay::SetSpeed(double speed) {
  if (!(speed > 0 && speed <= 100)) return;
  std::lock_guard lock(mu_);
  state_.Speed = speed;
}

tervik::Error Replay::SetPlotOptions(const model::PlotOptions& options) {
  return session_->SetPlotOptions(options);
}

std::pair<FileSnapshot, ReplayStatus> Replay::Snapshot() {
  ReplayStatus status;
  tervik::Time clock;
  {
    std::lock_guard lock(mu_);
    status = state_;
    clock = clock_;
  }
  FileSnapshot snap;
  {
    // Rows age by the data's own clock, and a replay never refreshes them from a live device.
    std::lock_guard lock(session_->mu_);
    std::tie(snap.Signals, snap.Inventory) = session_->signals_.snapshot(clock);
  }
  for (Signal& row : snap.Signals) row.Frozen = true;
  PlotData plot = session_->Snapshot();
  snap.Points = std::move(plot.points);
  snap.Stats = std::move(plot.stats);
  std::uint64_t next = 0;
  snap.Logs = session_->LogSince(0, next);
  return {std::move(snap), std::move(status)};
}

void Replay::readTask() {
  tervik::receiver::Decoder decoder;
  decoder.OnInvalidFrame = [this](Protocol protocol) {
    std::lock_guard lock(session_->mu_);
    ++session_->stats_.Invalid;
    if (protocol == Protocol::NMEA) {
      // A lost sentence breaks the satellite rounds it belonged to.
      session_->signals_.invalidate();
      session_->signals_.clearPending();
    }
  };
  tervik::Error err;
  std::array<std::uint8_t, kReadBlock> buf;
  std::int64_t read = 0;
  while (!ctx_.Err()) {
    tervik::IOResult r = file_.Read(buf);
    if (r.n > 0) {
      read += static_cast<std::int64_t>(r.n);
      decoder.Feed(std::span(buf).first(r.n), [this](Frame&& frame) { emit(std::move(frame)); });
    }
    if (r.err) {
      if (r.err != tervik::ErrEOF) err = r.err;
      break;
    }
  }
  const bool cancelled = static_cast<bool>(ctx_.Err());
  // A file cut short under the replay ends early at what is now its end; that is not a complete
  // run. A file that grew is played to its new end.
  if (!cancelled && !err && read < state_.Size) {
    err = tervik::Error::New(fmt::format("file shrank while being read: {} of {} bytes", read, state_.Size));
  }
  if (!cancelled && !err) {
    std::lock_guard lock(session_->mu_);
    if (session_->stats_.Sentences == 0 && session_->stats_.RTCM == 0) {
      err = tervik::Error::New("no checksum-valid NMEA or RTCM messages found");
    }
  }
  {
    std::lock_guard lock(mu_);
    state_.Done = true;
    state_.Seeking = false;
    if (!cancelled && !err) state_.Bytes = state_.Size;
    if (err) state_.Error = err.Text();
  }
  (void)file_.Close();
  done_.Raise();
}

void Replay::emit(Frame&& frame) {
  if (ctx_.Err()) return;
  Session& s = *session_;
  // The session's parse of an MSM gives the frame's place in data time too. This task is the
  // session's only feeder, so the parse stays as it is until the frame is handed over.
  Session::rtcmRead read;
  {
    std::lock_guard lock(s.mu_);
    read = s.readRTCM(frame);
  }
  const tervik::rtcm::MSMMessage* parsed = read.msm && *read.msm ? &**read.msm : nullptr;
  const tervik::Duration delta = timeline_.advance(frameTimestamp(frame, parsed));
  elapsed_ += delta;
  const bool seeking = seekTo_ >= 1ns && elapsed_ <= seekTo_;
  if (!seeking) {
    if (seekTo_ >= 1ns) {
      std::lock_guard lock(mu_);
      state_.Seeking = false;
    }
    if (!wait(delta > kLongestWait ? tervik::Duration::zero() : delta)) return;
  }
  if (ctx_.Err()) return;
  tervik::Time clock;
  {
    std::lock_guard lock(mu_);
    clock_ = clock_.Add(delta);
    clock = clock_;
    state_.Elapsed += delta;
    state_.Seeking = elapsed_ < seekTo_;
    state_.Bytes += static_cast<std::int64_t>(frame.Data.size());
  }
  std::string talker;
  {
    std::lock_guard lock(s.mu_);
    if (s.positionTalker_.empty() && frame.Protocol == Protocol::NMEA && frame.Data.size() > 6 &&
        frame.Data[3] == 'G' && frame.Data[4] == 'G' && frame.Data[5] == 'A') {
      talker = std::string(reinterpret_cast<const char*>(frame.Data.data()) + 1, 2);
      s.positionTalker_ = talker;
    }
    s.bytes_.fetch_add(frame.Data.size(), std::memory_order_relaxed);
    s.lastDataNs_.store(clock.UnixNano(), std::memory_order_relaxed);
    frame.Timestamp = clock;
    s.acceptFrame(frame, read);
  }
  if (!talker.empty()) {
    std::lock_guard lock(mu_);
    state_.PositionTalker = talker;
  }
}

bool Replay::wait(tervik::Duration remaining) {
  for (;;) {
    if (ctx_.Err()) return false;
    bool paused;
    double speed;
    {
      std::lock_guard lock(mu_);
      paused = state_.Paused;
      speed = state_.Speed;
    }
    tervik::Duration slice = kWaitSlice;
    if (!paused) {
      if (remaining < 1ns) return true;
      const auto scaled = std::chrono::duration_cast<tervik::Duration>(
          std::chrono::duration<double, std::nano>(static_cast<double>(remaining.count()) / speed));
      if (scaled < 1ns) return true;
      slice = std::min(scaled, kWaitSlice);
    }
    const auto start = std::chrono::steady_clock::now();
    if (ctx_.Done().WaitFor(slice)) return false;
    if (!paused) {
      const auto slept = std::chrono::steady_clock::now() - start;
      remaining -= std::chrono::duration_cast<tervik::Duration>(
          std::chrono::duration<double, std::nano>(
              static_cast<double>(std::chrono::duration_cast<tervik::Duration>(slept).count()) *
              speed));
    }
  }
}

}  // namespace korvex::source
