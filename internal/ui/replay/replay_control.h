// Replay of a recording in the main window, without any widget: opening a file in the background
// (from the menu, a drop, or at a chosen time), following the running replay on every tick
// (points, signals, statistics, traffic summary, the end of the file), pause, restart and speed,
// and the texts of the replay bar and the status line.
//
// Window thread only. Outcomes go to the shared status message and event log (WindowState).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/source/replay.h"
#include "internal/ui/app/window_state.h"
#include "tervik/base/background_task.h"
#include "tervik/base/duration.h"
#include "tervik/base/error.h"
#include "tervik/base/time.h"

namespace korvex::ui {

// The speed box's items and what each stands for.
inline constexpr std::array<std::pair<std::string_view, double>, 6> kReplaySpeeds{
    {{"0.25x", 0.25}, {"0.5x", 0.5}, {"1x", 1}, {"3x", 3}, {"5x", 5}, {"10x", 10}}};
inline constexpr int kDefaultReplaySpeed = 2;  // "1x"

// The speed of item `index` of the speed box; 1 for anything else.
double replaySpeedValue(int index);

// The replay bar's progress text: "<percent>% · <elapsed> · <state>".
std::string replayProgressText(const source::ReplayStatus& status);

class ReplayControl {
 public:
  explicit ReplayControl(WindowState& state) : s_(state) {}
  ~ReplayControl() { finish(); }
  ReplayControl(const ReplayControl&) = delete;
  ReplayControl& operator=(const ReplayControl&) = delete;

  // At the window's end: a file still being opened is waited for and closed, the replay stopped.
  void finish();

  bool opening() const { return pending_.Running(); }
  // A replay is open (playing, paused or finished).
  bool open() const { return replay_ != nullptr; }

  // Starts opening `path` from its beginning at `speed`. Reopening the open file keeps its
  // position talker.
  void openFile(const std::string& path);
  // Starts opening `path` paused at data time `target`, plotting `talker`'s positions.
  void openAt(const std::string& path, tervik::Duration target, const std::string& talker);

  // The tick's part: the result of an opening, then the running replay's snapshot. `speed` is
  // the speed box's, given to a newly opened replay.
  void poll(double speed, const tervik::Time& now);

  // Stops the replay (it has stopped when this returns) and logs its end if that was not logged.
  void stop(const tervik::Time& now);

  // The play/pause button: a finished replay starts over, otherwise pause or resume.
  void playPause();
  void restart();
  void setSpeed(double speed);
  // New plot options for an open replay's session.
  void setPlotOptions(const model::PlotOptions& options);

  // What the last poll saw; meaningful while open.
  const source::ReplayStatus& status() const { return status_; }
  // Playing: open, neither paused nor finished (the play button then shows pause bars).
  bool playing() const { return open() && !status_.Paused && !status_.Done; }
  // "Play" when finished or paused, else "Pause".
  std::string playLabel() const { return playing() ? "Pause" : "Play"; }
  const std::string& path() const { return path_; }
  // The file has signals but no positions: the window then shows the signal view.
  bool wantsSignalView() const { return wantsSignalView_; }

 private:
  struct opened {
    std::string path;
    tervik::Result<std::unique_ptr<source::Replay>> replay;
  };
  void start(const std::string& path, tervik::Duration target, const std::string& talker,
             bool paused);
  // False when the opening failed.
  bool takeOpened(opened result, double speed);
  void follow(const tervik::Time& now);

  WindowState& s_;
  tervik::BackgroundTask<opened> pending_;
  std::unique_ptr<source::Replay> replay_;
  std::string path_;
  source::ReplayStatus status_;
  bool finished_ = false;  // the end of the current replay has been logged
  bool wantsSignalView_ = false;
};

}  // namespace korvex::ui
