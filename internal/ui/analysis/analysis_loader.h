// Loading for the analysis window: one file, or a saved session with all its files, read in the
// background with the bytes read so far, cancelled by the window when it closes. The window's
// tick picks the outcome up without waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/analysis/saved_session.h"
#include "internal/source/dataset.h"
#include "tervik/base/background_task.h"
#include "tervik/base/error.h"

namespace korvex::ui {

// What one load hands back: an error, one dataset, or a session with its datasets.
struct AnalysisLoad {
  tervik::Error err;
  std::shared_ptr<const source::Dataset> data;
  std::optional<analysis::SavedSession> session;
  std::vector<std::shared_ptr<const source::Dataset>> files;
};

class AnalysisLoader {
 public:
  // Starts loading `path` with `options` (no record limit of its own).
  void loadFile(const std::string& path, const source::DatasetOptions& options);
  // Starts reading the session file at `path`, reloading and verifying its files.
  void loadSession(const std::string& path);

  bool running() const { return task_.Running(); }
  // The outcome once it has arrived, without waiting.
  std::optional<AnalysisLoad> poll() { return task_.Poll(); }
  // Stops a running load and drops its outcome.
  void cancel() { task_.Cancel(); }
  // Bytes read so far of the current file's size (0 of 0 before the first block).
  std::pair<std::int64_t, std::int64_t> progress() const {
    return {progress_->read.load(), progress_->total.load()};
  }

 private:
  struct Progress {
    std::atomic<std::int64_t> read{0};
    std::atomic<std::int64_t> total{0};
  };
  std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
  tervik::BackgroundTask<AnalysisLoad> task_;
};

}  // namespace korvex::ui
