// The session's correction stream: the task that runs the correction client, the sink that writes
// its bytes to the receiver, and the status, log and events the window shows about it.
#include <chrono>

#include <fmt/format.h>

#include "internal/applog/with_error.h"
#include "internal/source/session.h"
#include "tervik/corrsource/forward.h"
#include "tervik/receiver/decoder.h"

namespace korvex::source {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kReceiverWriteLimit = std::chrono::seconds(5);
constexpr auto kTrafficReportEvery = std::chrono::seconds(1);

void record(applog::Log* log, applog::Level level, std::string_view message) {
  applog::Record(log, applog::ModuleCorrection, level, message);
}

}  // namespace

// Writes every byte of the stream to the receiver and keeps the counters; a decoder over the
// written bytes only counts and logs the RTCM frames among them.
class Session::correctionSink final : public tervik::corrsource::GGASink {
 public:
  explicit correctionSink(Session& session) : session_(session), lastReport_(Clock::now()) {}

  tervik::Error Write(const tervik::Context& ctx, std::span<const std::uint8_t> data) override {
    if (tervik::Error err = ctx.Err()) return err;
    {
      std::lock_guard lock(session_.mu_);
      session_.corr_.BytesRead += data.size();
    }
    // The limit comes from the session, not from the stream: stopping the stream must not cut a
    // write short, which would stop the receiver link.
    auto [writeCtx, cancel] = tervik::WithTimeout(session_.ctx_, kReceiverWriteLimit);
    const tervik::Error err = session_.receiver_->Write(writeCtx, data);
    cancel();
    if (err) return err;

    std::lock_guard lock(session_.mu_);
    CorrectionStatus& corr = session_.corr_;
    corr.BytesWritten += data.size();
    if (corr.State != "Stopping" && corr.State != "Forwarding") {
      corr.State = "Forwarding";
      record(session_.appLog_, applog::Level::Info, "Forwarding corrections to the device.");
    }
    decoder_.Feed(data, [&](tervik::receiver::Frame&& frame) {
      if (frame.Protocol != tervik::receiver::Protocol::RTCM) return;
      ++corr.RTCM;
      session_.appendCorrectionLog(fmt::format("TX RTCM {}  {} bytes", frame.ID, frame.Data.size()));
    });
    reportLocked(false);
    return {};
  }

  tervik::Result<std::shared_ptr<tervik::receiver::GGAForwarder>> StartGGAForwarder(
      const tervik::Context& ctx, tervik::receiver::GGAOptions options,
      tervik::receiver::GGASendFunc send) override {
    auto started = tervik::receiver::StartGGAForwarder(*session_.receiver_, ctx, options, std::move(send));
    if (!started) return tervik::Fail(started.error());
    std::shared_ptr<tervik::receiver::GGAForwarder> forwarder = std::move(*started);
    std::lock_guard lock(session_.mu_);
    session_.ggaForwarder_ = forwarder;
    return forwarder;
  }

  // The traffic since the last report, at most once a second unless `final`. Under mu_.
  void reportLocked(bool final) {
    if (session_.appLog_ == nullptr) return;
    const auto now = Clock::now();
    if (!final && now - lastReport_ < kTrafficReportEvery) return;
    const CorrectionStatus& corr = session_.corr_;
    if (corr.BytesRead != reportedRead_ || corr.BytesWritten != reportedWritten_ || corr.RTCM != reportedRTCM_) {
      record(session_.appLog_, applog::Level::Info,
             fmt::format("RX {} B / TX {} B / RTCM {}", corr.BytesRead - reportedRead_,
                         corr.BytesWritten - reportedWritten_, corr.RTCM - reportedRTCM_));
    }
    lastReport_ = now;
    reportedRead_ = corr.BytesRead;
    reportedWritten_ = corr.BytesWritten;
    reportedRTCM_ = corr.RTCM;
  }

 private:
  Session& session_;
  tervik::receiver::Decoder decoder_;  // only the stream's task feeds it
  Clock::time_point lastReport_;
  std::uint64_t reportedRead_ = 0;
  std::uint64_t reportedWritten_ = 0;
  std::uint64_t reportedRTCM_ = 0;
};

void Session::SetApplicationLog(applog::Log* log) {
  std::lock_guard lock(mu_);
  appLog_ = log;
}

tervik::Error Session::StartCorrections(const CorrectionConfig& config) {
  if (tervik::Error err = config.Validate()) return err;
  std::lock_guard lock(mu_);
  if (!receiver_ || !stats_.Connected || ctx_.Err()) return tervik::Error::New("Connect the device first");
  if (corr_.Active) return tervik::Error::New("Correction is already active");
  if (corrTask_.joinable()) corrTask_.join();  // it has finished all but its last steps

  auto [ctx, cancel] = tervik::WithCancel(ctx_);
  corrCancel_ = cancel;
  ggaForwarder_.reset();
  corr_ = CorrectionStatus{};
  corr_.GGAEnabled = config.SendGGA;
  corr_.Active = true;
  corr_.State = "Connecting / waiting for data";
  corrLogs_.clear();
  appendCorrectionLog(corr_.State);
  record(appLog_, applog::Level::Info, fmt::format("Opening {} correction source.", config.Kind));
  const bool sendsCredentials = config.Kind == "ntripcli" && (!config.Username.empty() || !config.Password.empty());
  if (sendsCredentials && !config.TLS) {
    record(appLog_, applog::Level::Warn, "Credentials are sent unencrypted; enable TLS if the caster supports it.");
  }
  corrTask_ = std::jthread([this, sdk = config.sdk(), ctx, cancel]() mutable {
    correctionTask(std::move(sdk), std::move(ctx), std::move(cancel));
  });
  return {};
}

void Session::correctionTask(tervik::corrsource::Config config, tervik::Context ctx, tervik::CancelFunc cancel) {
  correctionSink sink(*this);
  const tervik::corrsource::ForwardResult result = tervik::corrsource::Forward(ctx, config, &sink);
  {
    std::lock_guard lock(mu_);
    corr_.Active = false;
    sink.reportLocked(true);
    if (ctx.Err()) {
      corr_.State = "Stopped";
      record(appLog_, applog::Level::Info, "Correction stopped.");
    } else if (result.Err && result.Err != tervik::ErrEOF) {
      corr_.State = result.Err.Text();
      record(appLog_, applog::Level::Error, applog::WithError("Correction forwarding failed", result.Err));
    } else {
      corr_.State = "Source closed";
      record(appLog_, applog::Level::Warn, "Correction source closed.");
    }
    appendCorrectionLog(corr_.State);
  }
  cancel();
}

void Session::StopCorrections() {
  std::lock_guard lock(mu_);
  if (!corr_.Active) return;
  corr_.State = "Stopping";
  corrCancel_();
}

CorrectionData Session::CorrectionSnapshot() {
  std::lock_guard lock(mu_);
  CorrectionData out{corr_, {corrLogs_.begin(), corrLogs_.end()}};
  if (ggaForwarder_) out.Status.GGA = ggaForwarder_->Stats();
  return out;
}

void Session::appendCorrectionLog(std::string line) {
  appendLog("[Correction] " + line);
  corrLogs_.push_back(std::move(line));
  if (corrLogs_.size() > kCorrectionLogLines) corrLogs_.pop_front();
}

void Session::endCorrections() {
  std::jthread task;
  {
    std::lock_guard lock(mu_);
    task = std::move(corrTask_);
  }
  if (task.joinable()) task.join();
}

}  // namespace korvex::source
