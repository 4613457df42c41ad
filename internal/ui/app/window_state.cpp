/*
 * Holds the WindowState helpers that touch several parts at once: logging a failure only once,
 * resetting for a new source, and refitting while following.
 */
#include "internal/ui/app/window_state.h"

#include "internal/applog/with_error.h"
#include "internal/plot/view.h"

namespace korvex::ui {

void WindowState::logRecordingFailure(const tervik::Error& err) {
  // Later failures are dropped until recordFailed is cleared again.
  if (recordFailed) return;
  eventLog.Record(applog::ModuleRecording, applog::Level::Error,
                  applog::WithError("Recording failed", err));
  recordFailed = true;
}

void WindowState::clearData() {
  plots.points.clear();
  plots.selected.reset();
  plots.displayOrigin.reset();
  plots.demo = false;
  stats = {};
  signals.clear();
  inventory = {};
}

void WindowState::refitWhileFollowing(std::uint64_t positionsBefore) {
  if (plots.follow && stats.Positions != positionsBefore) {
    plots.view = plot::FitMapped(plots.points, plots.displayOrigin);
    plots.fitTime();
  }
}

}  // namespace korvex::ui
