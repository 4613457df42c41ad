/*
 * Opens recordings on a background task and, on each poll, first takes a finished opening and then
 * copies the running replay's snapshot into the shared window state. A successful opening replaces
 * the open replay only after stopping it and clearing the shown data. A failed one leaves the old
 * replay running and only reports the failure. follow refreshes points, signals, statistics and
 * the status line, logs the end of the file once and keeps the plot fitted. Play/pause, restart
 * and speed act on the open replay, and a finished replay is reopened rather than resumed.
 */
#include "internal/ui/replay/replay_control.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "internal/applog/with_error.h"

namespace korvex::ui {
namespace {

using applog::Level;

std::string baseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// An error outranks Done, so a failed replay reads "Error: …" rather than "Finished".
std::string stateWord(const source::ReplayStatus& status) {
  if (!status.Error.empty()) return "Error: " + status.Error;
  if (status.Done) return "Finished";
  if (status.Paused) return "Paused";
  if (status.Seeking) return "Seeking";
  return "Playing";
}

}  // namespace

double replaySpeedValue(int index) {
  // Out-of-range indices, including −1 from an empty box, give 1.
  if (index < 0 || index >= static_cast<int>(kReplaySpeeds.size())) return 1;
  return kReplaySpeeds[static_cast<std::size_t>(index)].second;
}

std::string replayProgressText(const source::ReplayStatus& status) {
  // A zero or negative size gives 0 %, and the share is capped at 100: 512 of 2048 bytes reads 25
  // %.
  const double percent =
      status.Size <= 0 ? 0
                       : std::min(100.0, static_cast<double>(status.Bytes) * 100 /
                                             static_cast<double>(status.Size));
  // Elapsed is cut to whole seconds before formatting.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(status.Elapsed);
  return fmt::format("{:.0f}% · {} · {}", percent, tervik::FormatDuration(whole),
                     stateWord(status));
}

void ReplayControl::finish() {
  // An opening that is still running is waited for, and any replay it produced is closed, since it
  // was never taken.
  if (auto result = pending_.Wait(); result && result->replay) (*result->replay)->Close();
  if (replay_) replay_->Close();
}

void ReplayControl::openFile(const std::string& path) {
  // Reopening the same file keeps the talker chosen for its positions.
  const std::string talker = replay_ && path == path_ ? status_.PositionTalker : "";
  s_.message = "Opening replay: " + baseName(path);
  s_.eventLog.Record(applog::ModuleReplay, Level::Info, s_.message);
  start(path, tervik::Duration::zero(), talker, false);
}

void ReplayControl::openAt(const std::string& path, tervik::Duration target,
                           const std::string& talker) {
  s_.message = "Opening replay: " + baseName(path);
  s_.eventLog.Record(applog::ModuleReplay, Level::Info,
                     fmt::format("Seeking {} to {}.", baseName(path),
                                 tervik::FormatDuration(target)));
  start(path, target, talker, true);
}

void ReplayControl::start(const std::string& path, tervik::Duration target,
                          const std::string& talker, bool paused) {
  // The lambda holds copies of the path, the talker and the plot options as they are now, so later
  // changes to the settings do not reach this opening.
  pending_.Start([path, options = s_.settings.plot, target, talker,
                  paused](const tervik::Context&) {
    return opened{path, source::OpenReplayAt(path, options, target, talker, paused)};
  });
}

void ReplayControl::poll(double speed, const tervik::Time& now) {
  // A failed opening is what this tick shows, even while an older replay keeps playing.
  if (auto result = pending_.Poll(); result && !takeOpened(std::move(*result), speed)) return;
  if (replay_) follow(now);
}

bool ReplayControl::takeOpened(opened result, double speed) {
  if (!result.replay) {
    s_.message = "Open file failed: " + result.replay.error().Text();
    s_.eventLog.Record(applog::ModuleReplay, Level::Error,
                       applog::WithError("Open " + baseName(result.path) + " failed",
                                         result.replay.error()));
    return false;
  }
  // The old replay is stopped first, so its end is logged and its traffic reported before the new
  // replay's data replaces it.
  stop(tervik::Time::Now());
  replay_ = std::move(*result.replay);
  path_ = std::move(result.path);
  status_ = {};
  s_.clearData();
  s_.traffic.reset();
  finished_ = false;
  wantsSignalView_ = false;
  s_.eventLog.Record(applog::ModuleReplay, Level::Info, "Replay opened: " + baseName(path_));
  // The new replay takes the speed box's current speed, not the old replay's.
  replay_->SetSpeed(speed);
  s_.fit();
  return true;
}

void ReplayControl::follow(const tervik::Time& now) {
  // The position count from before this snapshot, which refitWhileFollowing compares against.
  const std::uint64_t positions = s_.stats.Positions;
  auto [snapshot, status] = replay_->Snapshot();
  status_ = std::move(status);
  s_.signals = std::move(snapshot.Signals);
  s_.inventory = std::move(snapshot.Inventory);
  s_.stats = std::move(snapshot.Stats);
  s_.plots.points = std::move(snapshot.Points);
  // A selection whose point is no longer among the points is dropped.
  if (s_.plots.selected && s_.plots.selectedIndex() < 0) s_.plots.selected.reset();
  s_.traffic.report(s_.eventLog, applog::ModuleReplay, static_cast<std::uint64_t>(status_.Bytes),
                    status_.Done, s_.stats, now);
  // finished_ keeps the end from being logged again on every later tick.
  if (status_.Done && !finished_) {
    finished_ = true;
    if (!status_.Error.empty()) {
      s_.eventLog.Record(applog::ModuleReplay, Level::Error, "Replay failed: " + baseName(path_));
    } else {
      s_.eventLog.Record(applog::ModuleReplay, Level::Info, "Replay finished: " + baseName(path_));
    }
  }
  // With no display origin yet, the first points fit the view; after that only refitWhileFollowing
  // adjusts it.
  if (!s_.plots.displayOrigin && !s_.plots.points.empty()) {
    s_.fit();
  } else {
    s_.refitWhileFollowing(positions);
  }
  wantsSignalView_ = s_.plots.points.empty() && !s_.signals.empty();
  s_.message = fmt::format(
      "Replay: {} | position {} · NMEA {} · RTCM {} · positions {} (shown {}) · UTC {}",
      baseName(path_), status_.PositionTalker, s_.stats.Sentences, s_.stats.RTCM,
      s_.stats.Positions, s_.plots.points.size(), s_.stats.LastUTC);
  if (!status_.Error.empty()) s_.message += " | " + status_.Error;
}

void ReplayControl::stop(const tervik::Time& now) {
  if (!replay_) return;
  replay_->Close();
  if (!finished_) {
    // A replay that ended was already reported in follow; otherwise a last snapshot taken after
    // Close reports its traffic as done.
    auto [snapshot, status] = replay_->Snapshot();
    s_.traffic.report(s_.eventLog, applog::ModuleReplay, static_cast<std::uint64_t>(status.Bytes),
                      true, snapshot.Stats, now);
    s_.eventLog.Record(applog::ModuleReplay, Level::Info, "Replay closed: " + baseName(path_));
  }
  replay_.reset();
  status_ = {};
  wantsSignalView_ = false;
}

void ReplayControl::playPause() {
  if (!replay_) return;
  // A finished replay cannot resume, so play reopens the same file from the start.
  if (status_.Done) {
    openFile(path_);
    return;
  }
  const bool pause = !status_.Paused;
  replay_->Pause(pause);
  // Set here so that playing() and the label flip at once, before the next poll reads the status.
  status_.Paused = pause;
  s_.eventLog.Record(applog::ModuleReplay, Level::Info, pause ? "Replay paused." : "Replay resumed.");
}

void ReplayControl::restart() {
  if (replay_) openFile(path_);
}

void ReplayControl::setSpeed(double speed) {
  if (replay_) replay_->SetSpeed(speed);
}

void ReplayControl::setPlotOptions(const model::PlotOptions& options) {
  if (!replay_) return;
  // A failure is only logged as a warning, and the replay stays open.
  if (tervik::Error err = replay_->SetPlotOptions(options)) {
    s_.eventLog.Record(applog::ModuleReplay, Level::Warn, "Plot options not applied: " + err.Text());
  }
}

}  // namespace korvex::ui
