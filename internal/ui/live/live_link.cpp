/*
 * Drives the live connection with three background tasks, polled on the window's tick: opening,
 * closing and stopping a recording. poll takes a finished opening into session_, follows an open
 * session through its snapshots and takes the outcome of a close or a stop. startClosing moves the
 * session into the closing task, so connected() turns false as soon as a close begins.
 * plotRevision_ goes back into each plot snapshot; resetting it asks for every point.
 */
#include "internal/ui/live/live_link.h"

#include <filesystem>
#include <limits>
#include <utility>

#include "internal/applog/with_error.h"
#include "internal/model/plot_options.h"
#include "internal/source/connection.h"
#include "internal/ui/live/recording_name.h"

namespace korvex::ui {

using applog::Level;

// The order matters. A session that finishes opening now is closed at once, and a running close is
// awaited with its statistics kept. A recording stop is awaited before any session still held is
// closed on this thread.
void LiveLink::finish() {
  if (auto opened = opening_.Wait(); opened && *opened) (**opened)->Close();
  if (auto closed = closing_.Wait()) s_.stats = closed->stats;
  (void)stopping_.Wait();  // the session's close below ends the recording too
  if (session_) {
    session_->Close();
    s_.stats = session_->PlotSnapshot({}, plotRevision_).stats;
    session_.reset();
  }
}

void LiveLink::open(const source::ConnectionConfig& config) {
  // Only one connection at a time: a request made while opening, closing or connected is ignored
  // without a message.
  if (opening() || closing() || connected()) return;
  s_.message = "Opening " + config.Description() + "...";
  s_.eventLog.Record(applog::ModuleDevice, Level::Info, "Opening " + config.Kind + " connection.");
  opening_.Start([config](const tervik::Context&) { return source::OpenConnection(config); });
}

void LiveLink::disconnect(bool announce) {
  if (!session_ || closing()) return;
  announceClose_ = announce;
  startClosing();
}

void LiveLink::startClosing() {
  // The progress entry lives until takeClosed ends it, which keeps the window busy for the whole
  // close.
  closingProgress_.emplace(s_.progress.begin({0, 0}));
  // The task owns the session from here on, so no later tick follows or records on a session that
  // is being closed.
  closing_.Start([session = std::move(session_), revision = plotRevision_](const tervik::Context&) {
    session->Close();
    return closed{session->PlotSnapshot({}, revision).stats,
                  session->LoggingSnapshot().RecordingStats.Err};
  });
  session_.reset();
}

void LiveLink::poll(const tervik::Time& now) {
  // The opening is taken before following, so a new session is followed on the same tick. A close
  // started by a lost link below can be taken in the same pass if it has already finished.
  if (auto opened = opening_.Poll()) takeOpened(std::move(*opened));
  if (session_) followSession(now);
  if (auto closed = closing_.Poll()) takeClosed(std::move(*closed));
  // A finished stop reports either its error or its success; either way the active recording names
  // are cleared.
  if (auto err = stopping_.Poll()) {
    if (*err) {
      s_.message = "Stop logging failed: " + err->Text();
      s_.logRecordingFailure(*err);
    } else {
      s_.message = "Recording stopped.";
      s_.eventLog.Record(applog::ModuleRecording, Level::Info, s_.message);
    }
    activeRecording_.clear();
  activeCorrection_.clear();
    activeCorrection_.clear();
  }
}

void LiveLink::takeOpened(tervik::Result<std::unique_ptr<source::Session>> result) {
  // A failed opening leaves session_ empty, so open can be tried again.
  if (!result) {
    s_.message = "Connection failed: " + result.error().Text();
    s_.eventLog.Record(applog::ModuleDevice, Level::Error,
                       applog::WithError("Connection failed", result.error()));
    return;
  }
  session_ = std::move(*result);
  if (tervik::Error err = session_->SetPlotOptions(s_.settings.plot)) {
    s_.eventLog.Record(applog::ModuleDevice, Level::Warn, "Plot options not applied: " + err.Text());
  }
  session_->SetApplicationLog(&s_.eventLog);
  s_.traffic.reset();
  s_.recordFailed = false;
  s_.eventLog.Record(applog::ModuleDevice, Level::Info, "Device connected.");
  // The data is cleared, the revision reset and the view fitted together, so the new session
  // starts a fresh plot.
  s_.clearData();
  plotRevision_.reset();  // the next snapshot delivers every point
  s_.fit();
  s_.message = s_.settings.connection.Description();
}

void LiveLink::followSession(const tervik::Time& now) {
  const std::uint64_t positions = s_.stats.Positions;
  // These values are kept to tell whether this snapshot changed the revision and to give the refit
  // the previous position count.
  const std::optional<std::uint64_t> revision = plotRevision_;
  // The rover plot of PPK mode keeps the plot; the live points wait beside it.
  std::vector<model::Point>& points = s_.roverPlotShown ? s_.livePoints : s_.plots.points;
  source::PlotData data = session_->PlotSnapshot(std::move(points), plotRevision_);
  points = std::move(data.points);
  s_.stats = std::move(data.stats);
  plotRevision_ = data.revision;
  // A selection whose point is no longer plotted is dropped.
  if (s_.plots.selected && s_.plots.selectedIndex() < 0) s_.plots.selected.reset();
  s_.traffic.report(s_.eventLog, applog::ModuleDevice, s_.stats.Bytes, !s_.stats.Connected,
                    s_.stats, now);
  // The display origin is set only once: from the first snapshot that changes the revision while
  // no origin exists and the rover plot is hidden.
  if (plotRevision_ != revision && !s_.plots.displayOrigin && !s_.roverPlotShown) {
    s_.plots.displayOrigin = model::Reference(s_.plots.points, s_.settings.plot);
  }
  std::tie(s_.signals, s_.inventory) = session_->SignalSnapshot();
  // A lost link starts a silent close. The lost-link message stays instead of the disconnect
  // message, and the refit is skipped.
  if (!s_.stats.Connected) {
    s_.message = "Connection lost: " + s_.stats.Error;
    s_.eventLog.Record(applog::ModuleDevice, Level::Error, "Device connection lost.");
    announceClose_ = false;
    startClosing();
    return;
  }
  if (!s_.roverPlotShown) s_.refitWhileFollowing(positions);
}

void LiveLink::takeClosed(closed result) {
  if (closingProgress_) closingProgress_->end();
  closingProgress_.reset();
  // Only an announced close takes the closing statistics; after a lost link, the last followed
  // statistics remain.
  if (announceClose_) {
    s_.stats = std::move(result.stats);
    s_.traffic.report(s_.eventLog, applog::ModuleDevice, s_.stats.Bytes, true, s_.stats,
                      tervik::Time::Now());
    s_.message = "Disconnected. Last samples retained.";
    s_.eventLog.Record(applog::ModuleDevice, Level::Info, s_.message);
  }
  // A recording error is added to the message already shown, which is either the disconnect
  // message or the lost-link one.
  if (result.recordingErr) {
    s_.message += " Recording failed: " + result.recordingErr.Text();
    s_.logRecordingFailure(result.recordingErr);
  }
  activeRecording_.clear();
}

void LiveLink::toggleRecording(bool ppkMode) {
  if (!session_) {
    s_.message = "Connect first to record device logs.";
    return;
  }
  const source::LoggingStatus rec = session_->LoggingSnapshot();
  // A stop already under way, whether in the session or in stopping_, makes the toggle do nothing.
  if (rec.Stopping || stopping_.Running()) return;
  if (rec.Active) {
    // The task holds its own copy of the shared session pointer, which keeps the session alive
    // even if a close drops session_ meanwhile.
    stopping_.Start([session = session_](const tervik::Context&) { return session->StopLogging(); });
    return;
  }
  // A start is silently refused in PPK mode or before any data has arrived.
  if (ppkMode || s_.stats.LastData.IsZero()) return;
  auto paths = recordingPath(s_.projectRoot, recordingBaseName(s_.settings.connection),
                             tervik::Civil(tervik::Time::Now(), false),
                             s_.settings.saved.Correction);
  tervik::Error err = paths ? session_->StartLogging(paths->device, paths->correction)
                            : paths.error();
  if (err) {
    s_.message = "Start logging failed: " + err.Text();
    s_.eventLog.Record(applog::ModuleRecording, Level::Error,
                       applog::WithError("Start recording failed", err));
    return;
  }
  activeRecording_ = paths->device;
  activeCorrection_ = paths->correction;
  s_.message = "Recording started: " + std::filesystem::path(paths->device).filename().string();
  s_.recordFailed = false;
  s_.eventLog.Record(applog::ModuleRecording, Level::Info, s_.message);
}

std::vector<std::string> LiveLink::recordingFiles() const {
  std::vector<std::string> files;
  if (!activeRecording_.empty()) files.push_back(activeRecording_);
  // Mixed logging gives both fields the same name, which is listed only once.
  if (!activeCorrection_.empty() && activeCorrection_ != activeRecording_) {
    files.push_back(activeCorrection_);
  }
  return files;
}

source::LoggingStatus LiveLink::recording() const {
  return session_ ? session_->LoggingSnapshot() : source::LoggingStatus{};
}

source::CorrectionStatus LiveLink::correction() const {
  return session_ ? session_->CorrectionSnapshot().Status : source::CorrectionStatus{};
}

source::LivePosition LiveLink::livePosition() const {
  return session_ ? session_->LivePosition() : source::LivePosition{};
}

std::optional<model::Geodetic> LiveLink::latestPosition() const {
  return session_ ? session_->LatestPosition() : std::nullopt;
}

void LiveLink::applyPlotOptions(const model::PlotOptions& options) {
  if (!session_) return;
  if (tervik::Error err = session_->SetPlotOptions(options)) {
    s_.eventLog.Record(applog::ModuleDevice, Level::Warn, "Plot options not applied: " + err.Text());
  }
  std::vector<model::Point>& points = s_.roverPlotShown ? s_.livePoints : s_.plots.points;
  source::PlotData data = session_->PlotSnapshot(std::move(points), std::nullopt);
  points = std::move(data.points);
  s_.stats = std::move(data.stats);
  plotRevision_ = data.revision;
  if (s_.plots.selected && s_.plots.selectedIndex() < 0) s_.plots.selected.reset();
}

}  // namespace korvex::ui
