#include "internal/source/session_recording.h"

namespace korvex::source {

tervik::Error sessionRecording::start(tervik::receiver::Receiver* receiver, const std::string& devicePath,
                                      const std::string& correctionPath) {
  std::lock_guard lock(mu_);
  if (closed_ || receiver == nullptr) return tervik::Error::New("connect the device first");
  if (logger_ && !logger_->done().IsRaised()) {
    return tervik::Error::New("recording already running or stopping");
  }
  auto logger = sessionLogger::open(*receiver, devicePath, correctionPath);
  if (!logger) return logger.error();
  logger_ = std::move(*logger);
  stopping_ = false;
  return {};
}

tervik::Error sessionRecording::stop() {
  std::shared_ptr<sessionLogger> logger;
  {
    std::lock_guard lock(mu_);
    if (!logger_) return {};
    stopping_ = true;
    logger = logger_;
  }
  return logger->stop();
}

tervik::Error sessionRecording::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  return stop();
}

LoggingStatus sessionRecording::snapshot() {
  std::lock_guard lock(mu_);
  if (!logger_) return {};
  return logger_->status(stopping_);
}

}  // namespace korvex::source
