// The session's correction stream: one stream at a time, run by the correction client on a task of
// its own, its bytes written to the receiver, and the status, log and events the window shows
// about it. It has its own lock; the lines it adds to the session's log go through `sessionLog`,
// which it calls under that lock (lock order: correction link, then session).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "internal/applog/log.h"
#include "internal/source/correction_config.h"
#include "internal/source/correction_status.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/corrsource/config.h"
#include "tervik/receiver/gga_forwarder.h"
#include "tervik/receiver/receiver.h"

namespace korvex::source {

class correctionLink {
 public:
  // `sessionLog` receives every correction log line, prefixed "[Correction] ".
  explicit correctionLink(std::function<void(std::string)> sessionLog);
  ~correctionLink();  // join()
  correctionLink(const correctionLink&) = delete;
  correctionLink& operator=(const correctionLink&) = delete;

  // Where correction events are recorded from now on (module "Correction"); none: nowhere.
  void setApplicationLog(applog::Log* log);

  // Starts forwarding the stream of a validated `config` to `receiver`. The stream ends with
  // `sessionCtx`, which also limits each write to the receiver (5 s), so that stopping the stream
  // never cuts a write short. Error: "Correction is already active".
  tervik::Error start(const CorrectionConfig& config, std::shared_ptr<tervik::receiver::Receiver> receiver,
                      const tervik::Context& sessionCtx);

  // Asks a running stream to stop ("Stopping", then "Stopped"); does not wait.
  void stop();

  // The status (GGA statistics live) and a copy of the correction log.
  CorrectionData snapshot();

  // Waits for the stream's task; a stream still running first has to end with its context.
  void join();

 private:
  class sink;
  static constexpr std::size_t kLogLines = 200;

  void run(tervik::corrsource::Config config, tervik::Context ctx, tervik::CancelFunc cancel);
  void appendLogLocked(std::string line);

  const std::function<void(std::string)> sessionLog_;
  std::mutex mu_;
  applog::Log* appLog_ = nullptr;
  std::shared_ptr<tervik::receiver::Receiver> receiver_;  // of the current or last stream
  tervik::Context sessionCtx_;
  std::shared_ptr<tervik::receiver::GGAForwarder> ggaForwarder_;  // of the current or last stream
  tervik::CancelFunc cancel_;
  CorrectionStatus status_;
  std::deque<std::string> log_;  // at most kLogLines
  std::jthread task_;            // started and taken under mu_
};

}  // namespace korvex::source
