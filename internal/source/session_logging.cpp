#include "internal/source/session_logging.h"

#include <filesystem>
#include <system_error>

#include "tervik/base/os_error.h"

namespace korvex::source {
namespace {

namespace fs = std::filesystem;
using tervik::Error;
using tervik::Fail;
using tervik::File;
using tervik::Result;

// Creates `path` exclusively after creating its folder and any missing parents.
Result<File> createTarget(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Fail(tervik::Wrap(tervik::Errno(ec.value()), "mkdir " + folder.string()));
  }
  return File::CreateExclusive(path, 0644);
}

}  // namespace

Result<std::unique_ptr<sessionLogger>> sessionLogger::open(tervik::receiver::Receiver& receiver,
                                                           const std::string& devicePath,
                                                           const std::string& correctionPath) {
  if (devicePath.empty()) return Fail(Error::New("missing recording target"));
  std::unique_ptr<sessionLogger> logger(new sessionLogger());
  Result<File> device = createTarget(devicePath);
  if (!device) return Fail(device.error());
  logger->device_ = std::move(*device);

  // From here on a failure removes what this attempt created.
  auto undo = [&](Error err) {
    (void)logger->device_.Close();
    std::error_code ignored;
    fs::remove(devicePath, ignored);
    if (logger->correction_) {
      (void)logger->correction_->Close();
      fs::remove(correctionPath, ignored);
    }
    return Fail(std::move(err));
  };

  tervik::receiver::RecordingOptions opts;
  opts.DeviceFile = &logger->device_;
  if (correctionPath == devicePath) {
    opts.CorrectionToDevice = true;
  } else if (!correctionPath.empty()) {
    Result<File> correction = createTarget(correctionPath);
    if (!correction) return undo(correction.error());
    logger->correction_ = std::move(*correction);
    opts.CorrectionFile = &*logger->correction_;
  }
  auto recording = receiver.StartRecording(opts);
  if (!recording) return undo(recording.error());
  logger->recording_ = std::move(*recording);
  logger->closer_ = std::jthread([l = logger.get()] { l->closeWhenDone(); });
  return logger;
}

sessionLogger::~sessionLogger() {
  if (closer_.joinable()) closer_.join();
}

void sessionLogger::closeWhenDone() {
  // The files belong to the writer until it has finished: never close one under it.
  recording_->Done().Wait();
  Error err = recording_->Err();
  err = tervik::Join(err, device_.Close());
  if (correction_) err = tervik::Join(err, correction_->Close());
  err_ = err;
  done_.Raise();
}

Error sessionLogger::stop() {
  auto [ctx, cancel] = tervik::WithTimeout(tervik::Context::Background(), kStopLoggingLimit);
  if (Error err = recording_->Stop(ctx); err && !recording_->Done().IsRaised()) return err;
  done_.Wait();
  return err_;
}

LoggingStatus sessionLogger::status(bool stopping) const {
  LoggingStatus s;
  s.RecordingStats = recording_->Stats();
  if (done_.IsRaised()) {
    s.RecordingStats.Err = err_;
    return s;
  }
  const auto& r = s.RecordingStats;
  s.Active = !stopping && !r.Done && !r.Overflow && !r.Err;
  s.Stopping = !s.Active;
  return s;
}

}  // namespace korvex::source
