// The session's raw recording: at most one recording of the link at a time, started, stopped and
// reported under a lock of its own. The last recording stays after it ends, so that its final
// counters and error can still be shown.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "internal/source/session_logging.h"
#include "tervik/base/error.h"
#include "tervik/receiver/receiver.h"

namespace korvex::source {

class sessionRecording {
 public:
  sessionRecording() = default;
  sessionRecording(const sessionRecording&) = delete;
  sessionRecording& operator=(const sessionRecording&) = delete;

  // Starts recording `receiver` into new files (see sessionLogger::open for the paths). Errors:
  // "connect the device first" (no receiver, or after close), "recording already running or
  // stopping", and the logger's own.
  tervik::Error start(tervik::receiver::Receiver* receiver, const std::string& devicePath,
                      const std::string& correctionPath);

  // Stops the recording and waits (at most kStopLoggingLimit) until its files are synced and
  // closed; returns its final error. Success when nothing was recorded.
  tervik::Error stop();

  // stop(), after which every start fails.
  tervik::Error close();

  // The state of the current or last recording; all zero when there was none.
  LoggingStatus snapshot();

 private:
  std::mutex mu_;  // never held while waiting for a recording
  std::shared_ptr<sessionLogger> logger_;
  bool stopping_ = false;
  bool closed_ = false;
};

}  // namespace korvex::source
