#include "internal/source/correction_link.h"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "internal/applog/with_error.h"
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
class correctionLink::sink final : public tervik::corrsource::GGASink {
 public:
  sink(correctionLink& link, std::shared_ptr<tervik::receiver::Receiver> receiver, tervik::Context sessionCtx)
      : link_(link), receiver_(std::move(receiver)), sessionCtx_(std::move(sessionCtx)), lastReport_(Clock::now()) {}

  tervik::Error Write(const tervik::Context& ctx, std::span<const std::uint8_t> data) override {
    if (tervik::Error err = ctx.Err()) return err;
    {
      std::lock_guard lock(link_.mu_);
      link_.status_.BytesRead += data.size();
    }
    // The limit comes from the session, not from the stream: stopping the stream must not cut a
    // write short, which would stop the receiver link.
    auto [writeCtx, cancel] = tervik::WithTimeout(sessionCtx_, kReceiverWriteLimit);
    const tervik::Error err = receiver_->Write(writeCtx, data);
    cancel();
    if (err) return err;

    std::lock_guard lock(link_.mu_);
    CorrectionStatus& status = link_.status_;
    status.BytesWritten += data.size();
    if (status.State != "Stopping" && status.State != "Forwarding") {
      status.State = "Forwarding";
      record(link_.appLog_, applog::Level::Info, "Forwarding corrections to the device.");
    }
    decoder_.Feed(data, [&](tervik::receiver::Frame&& frame) {
      if (frame.Protocol != tervik::receiver::Protocol::RTCM) return;
      ++status.RTCM;
      link_.appendLogLocked(fmt::format("TX RTCM {}  {} bytes", frame.ID, frame.Data.size()));
    });
    reportLocked(false);
    return {};
  }

  tervik::Result<std::shared_ptr<tervik::receiver::GGAForwarder>> StartGGAForwarder(
      const tervik::Context& ctx, tervik::receiver::GGAOptions options,
      tervik::receiver::GGASendFunc send) override {
    auto started = tervik::receiver::StartGGAForwarder(*receiver_, ctx, options, std::move(send));
    if (!started) return tervik::Fail(started.error());
    std::shared_ptr<tervik::receiver::GGAForwarder> forwarder = std::move(*started);
    std::lock_guard lock(link_.mu_);
    link_.ggaForwarder_ = forwarder;
    return forwarder;
  }

  // The traffic since the last report, at most once a second unless `final`. Under the link's lock.
  void reportLocked(bool final) {
    if (link_.appLog_ == nullptr) return;
    const auto now = Clock::now();
    if (!final && now - lastReport_ < kTrafficReportEvery) return;
    const CorrectionStatus& status = link_.status_;
    if (status.BytesRead != reportedRead_ || status.BytesWritten != reportedWritten_ || status.RTCM != reportedRTCM_) {
      record(link_.appLog_, applog::Level::Info,
             fmt::format("RX {} B / TX {} B / RTCM {}", status.BytesRead - reportedRead_,
                         status.BytesWritten - reportedWritten_, status.RTCM - reportedRTCM_));
    }
    lastReport_ = now;
    reportedRead_ = status.BytesRead;
    reportedWritten_ = status.BytesWritten;
    reportedRTCM_ = status.RTCM;
  }

 private:
  correctionLink& link_;
  const std::shared_ptr<tervik::receiver::Receiver> receiver_;
  const tervik::Context sessionCtx_;
  tervik::receiver::Decoder decoder_;  // only the stream's task feeds it
  Clock::time_point lastReport_;
  std::uint64_t reportedRead_ = 0;
  std::uint64_t reportedWritten_ = 0;
  std::uint64_t reportedRTCM_ = 0;
};

correctionLink::correctionLink(std::function<void(std::string)> sessionLog) : sessionLog_(std::move(sessionLog)) {}

correctionLink::~correctionLink() { join(); }

void correctionLink::setApplicationLog(applog::Log* log) {
  std::lock_guard lock(mu_);
  appLog_ = log;
}

tervik::Error correctionLink::start(const CorrectionConfig& config,
                                    std::shared_ptr<tervik::receiver::Receiver> receiver,
                                    const tervik::Context& sessionCtx) {
  std::lock_guard lock(mu_);
  if (status_.Active) return tervik::Error::New("Correction is already active");
  if (task_.joinable()) task_.join();  // it has finished all but its last steps

  auto [ctx, cancel] = tervik::WithCancel(sessionCtx);
  cancel_ = cancel;
  receiver_ = std::move(receiver);
  sessionCtx_ = sessionCtx;
  ggaForwarder_.reset();
  status_ = CorrectionStatus{};
  status_.GGAEnabled = config.SendGGA;
  status_.Active = true;
  status_.State = "Connecting / waiting for data";
  log_.clear();
  appendLogLocked(status_.State);
  record(appLog_, applog::Level::Info, fmt::format("Opening {} correction source.", config.Kind));
  const bool sendsCredentials = config.Kind == "ntripcli" && (!config.Username.empty() || !config.Password.empty());
  if (sendsCredentials && !config.TLS) {
    record(appLog_, applog::Level::Warn, "Credentials are sent unencrypted; enable TLS if the caster supports it.");
  }
  task_ = std::jthread([this, sdk = config.sdk(), ctx, cancel]() mutable {
    run(std::move(sdk), std::move(ctx), std::move(cancel));
  });
  return {};
}

void correctionLink::run(tervik::corrsource::Config config, tervik::Context ctx, tervik::CancelFunc cancel) {
  std::shared_ptr<tervik::receiver::Receiver> receiver;
  tervik::Context sessionCtx;
  {
    std::lock_guard lock(mu_);
    receiver = receiver_;
    sessionCtx = sessionCtx_;
  }
  sink out(*this, std::move(receiver), std::move(sessionCtx));
  const tervik::corrsource::ForwardResult result = tervik::corrsource::Forward(ctx, config, &out);
  {
    std::lock_guard lock(mu_);
    status_.Active = false;
    out.reportLocked(true);
    if (ctx.Err()) {
      status_.State = "Stopped";
      record(appLog_, applog::Level::Info, "Correction stopped.");
    } else if (result.Err && result.Err != tervik::ErrEOF) {
      status_.State = result.Err.Text();
      record(appLog_, applog::Level::Error, applog::WithError("Correction forwarding failed", result.Err));
    } else {
      status_.State = "Source closed";
      record(appLog_, applog::Level::Warn, "Correction source closed.");
    }
    appendLogLocked(status_.State);
  }
  cancel();
}

void correctionLink::stop() {
  std::lock_guard lock(mu_);
  if (!status_.Active) return;
  status_.State = "Stopping";
  cancel_();
}

CorrectionData correctionLink::snapshot() {
  std::lock_guard lock(mu_);
  CorrectionData out{status_, {log_.begin(), log_.end()}};
  if (ggaForwarder_) out.Status.GGA = ggaForwarder_->Stats();
  return out;
}

void correctionLink::appendLogLocked(std::string line) {
  sessionLog_("[Correction] " + line);
  log_.push_back(std::move(line));
  if (log_.size() > kLogLines) log_.pop_front();
}

void correctionLink::join() {
  std::jthread task;
  {
    std::lock_guard lock(mu_);
    task = std::move(task_);
  }
  if (task.joinable()) task.join();
}

}  // namespace korvex::source
