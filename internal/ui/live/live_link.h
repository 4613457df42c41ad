// The life cycle of the live connection and its recording, without any widget: opening a
// connection in the background, following the session on every tick (points, statistics,
// signals, traffic summary, a lost link), disconnecting, and starting and stopping raw
// recordings. Closing a session and stopping a recording may wait on the device, so both run in
// the background too; the window shows the busy state until they are done.
//
// Window thread only. Outcomes go to the shared status message and event log (WindowState).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/source/connection_config.h"
#include "internal/source/correction_status.h"
#include "internal/source/session.h"
#include "internal/source/session_logging.h"
#include "internal/ui/app/window_state.h"
#include "tervik/base/background_task.h"
#include "tervik/base/error.h"
#include "tervik/base/time.h"

namespace korvex::ui {

class LiveLink {
 public:
  explicit LiveLink(WindowState& state) : s_(state) {}
  ~LiveLink() { finish(); }
  LiveLink(const LiveLink&) = delete;
  LiveLink& operator=(const LiveLink&) = delete;

  // At the window's end: waits for background work, closes a connection that was still being
  // opened, and closes the session keeping its final statistics.
  void finish();

  bool opening() const { return opening_.Running(); }
  bool closing() const { return closing_.Running(); }
  // A session is open (it may have lost its link since the last tick).
  bool connected() const { return session_ != nullptr; }
  // The session reports its link up.
  bool linkUp() const { return session_ && session_->Connected(); }

  // Starts opening `config` ("Opening <description>..."); the tick takes the result.
  void open(const source::ConnectionConfig& config);

  // Closes the session in the background; when that is done the final statistics are taken and,
  // with `announce`, "Disconnected. Last samples retained." becomes the status message. The
  // plotted points stay.
  void disconnect(bool announce);

  // The tick's part: the result of an opening, the session's new data and a lost link, the end
  // of a close or of a recording stop.
  void poll(const tervik::Time& now);

  // Record / Stop: starts a recording of the current connection into `paths`' files, or stops
  // the running one in the background. `ppkMode` refuses a start.
  void toggleRecording(bool ppkMode);

  // The session's recording state; all zero without a session.
  source::LoggingStatus recording() const;
  source::CorrectionStatus correction() const;
  // The device file of the running recording; empty when none runs.
  const std::string& activeRecording() const { return activeRecording_; }
  // The files the running recording writes (device stream, and corrections when they have their
  // own file); empty when none runs.
  std::vector<std::string> recordingFiles() const;
  bool stoppingRecording() const { return stopping_.Running(); }

  // The session's latest position; empty without a session.
  source::LivePosition livePosition() const;
  // The newest plotted position of a connected session with a fix; none otherwise.
  std::optional<model::Geodetic> latestPosition() const;
  // The live session, shared with work that must outlive the window dropping it; none.
  std::shared_ptr<source::Session> session() const { return session_; }

  // New plot options for the session, which re-projects its points; all of them are taken at
  // once, and a selection that no longer exists is cleared.
  void applyPlotOptions(const model::PlotOptions& options);

 private:
  struct closed {
    source::Stats stats;
    tervik::Error recordingErr;
  };
  void takeOpened(tervik::Result<std::unique_ptr<source::Session>> result);
  void followSession(const tervik::Time& now);
  void takeClosed(closed result);
  void startClosing();

  WindowState& s_;
  std::shared_ptr<source::Session> session_;
  std::optional<std::uint64_t> plotRevision_;
  std::string activeRecording_;
  std::string activeCorrection_;
  bool announceClose_ = false;
  tervik::BackgroundTask<tervik::Result<std::unique_ptr<source::Session>>> opening_;
  tervik::BackgroundTask<closed> closing_;
  tervik::BackgroundTask<tervik::Error> stopping_;
  std::optional<ProgressTask> closingProgress_;
};

}  // namespace korvex::ui
