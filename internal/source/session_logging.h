// The files of one raw recording of a live session: created exclusively (never over an existing
// file), handed to a Recording on the session's receiver, and closed only after that recording's
// writer has finished. The session keeps the last logger after it ends so that its final counters
// and error can still be shown.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tervik/base/error.h"
#include "tervik/base/os_file.h"
#include "tervik/base/signal.h"
#include "tervik/receiver/receiver.h"
#include "tervik/receiver/recording.h"

namespace korvex::source {

// What the window shows of the session's recording.
struct LoggingStatus {
  tervik::receiver::RecordingStats RecordingStats;
  bool Active = false;    // recording and not asked to stop
  bool Stopping = false;  // started but no longer active, files not yet closed
};

// How long StopLogging waits for the writer before it gives up (the files then stay open until
// the writer finishes).
inline constexpr tervik::Duration kStopLoggingLimit = std::chrono::seconds(5);

class sessionLogger {
 public:
  // Creates the files (and their folders) and starts the recording. `correctionPath` empty:
  // device frames only; equal to `devicePath`: corrections into the device file; otherwise a
  // separate correction file. On failure every file this attempt created is removed.
  static tervik::Result<std::unique_ptr<sessionLogger>> open(tervik::receiver::Receiver& receiver,
                                                             const std::string& devicePath,
                                                             const std::string& correctionPath);
  ~sessionLogger();  // waits for the files to be closed

  // Stops the recording, waiting at most kStopLoggingLimit, and returns the final error
  // (recording error joined with close errors).
  tervik::Error stop();

  // Status copy; `stopping` is whether a stop was requested through the session.
  LoggingStatus status(bool stopping) const;

  // Raised once the recording has finished and the files are closed.
  const tervik::Signal& done() const { return done_; }

 private:
  sessionLogger() = default;
  void closeWhenDone();

  tervik::File device_;
  std::optional<tervik::File> correction_;  // a separate correction file
  std::unique_ptr<tervik::receiver::Recording> recording_;
  tervik::Signal done_;
  tervik::Error err_;  // written before done_ is raised, read after
  std::jthread closer_;
};

}  // namespace korvex::source
