// Replay of a recorded receiver stream into a session of its own, through the same frame handling
// as a live connection and paced by the time stamps inside the data: pause, speed changes while
// playing, and opening at a seek target that is reached as fast as the file can be read.
//
// The replay's session has no receiver and no link; it never counts as connected, so its live
// position stays empty. One task reads the file; the window thread polls Snapshot.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/model/plot_options.h"
#include "internal/model/point.h"
#include "internal/source/replay_timeline.h"
#include "internal/source/session.h"
#include "tervik/base/context.h"
#include "tervik/base/duration.h"
#include "tervik/base/error.h"
#include "tervik/base/os_file.h"
#include "tervik/base/signal.h"
#include "tervik/base/time.h"

namespace korvex::source {

struct ReplayStatus {
  std::string PositionTalker;  // talker whose GGA is plotted; empty until chosen
  bool Seeking = false;        // the seek target has not been reached yet
  bool Paused = false;
  bool Done = false;  // the reading task has finished
  double Speed = 1;
  std::int64_t Bytes = 0;  // of the frames processed; Size after a complete run
  std::int64_t Size = 0;   // file size at opening
  tervik::Duration Elapsed{};  // data time played
  std::string Error;           // why the run ended early
};

// What the views show of a replay.
struct FileSnapshot {
  std::vector<model::Point> Points;
  std::vector<Signal> Signals;  // every row Frozen
  tervik::receiver::SatelliteSnapshot Inventory;
  source::Stats Stats;
  std::vector<std::string> Logs;
};

class Replay {
 public:
  ~Replay();  // Close()
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  void Pause(bool paused);
  // Accepted for 0 < speed <= 100; anything else (NaN included) is ignored.
  void SetSpeed(double speed);
  tervik::Error SetPlotOptions(const model::PlotOptions& options);
  std::pair<FileSnapshot, ReplayStatus> Snapshot();
  // Stops the reading task and waits for it. The data stay readable.
  void Close();

 private:
  friend tervik::Result<std::unique_ptr<Replay>> OpenReplayAt(const std::string&,
                                                              const model::PlotOptions&,
                                                              tervik::Duration, const std::string&,
                                                              bool);
  Replay() = default;
  // The replay's session: no receiver, no link, never connected.
  void newSession(const model::PlotOptions& options, const std::string& talker);
  void readTask();
  // Handles one frame of the file at its place in data time.
  void emit(tervik::receiver::Frame&& frame);
  // Waits `remaining` of data time at the current speed; false when the replay was cancelled.
  bool wait(tervik::Duration remaining);

  std::mutex mu_;  // guards state_ and clock_; never held together with the session's lock
  ReplayStatus state_;
  tervik::Time clock_;  // local time at opening, advanced by every timeline step
  tervik::Duration seekTo_{};

  std::unique_ptr<Session> session_;
  tervik::File file_;
  replayTimeline timeline_;
  tervik::Duration elapsed_{};  // reading task only
  tervik::Context ctx_;
  tervik::CancelFunc cancel_;
  tervik::Signal done_;
  std::jthread task_;
};

// Opens `path` and starts playing it. `target` > 0 seeks there first; `talker` (two letters A-Z,
// or empty for the first GGA talker) picks the plotted positions; `paused` starts paused.
// Errors, in this order: "seek time must be nonnegative", "invalid NMEA talker", the options'
// validation sentence, the open or status error, "select a regular NMEA/RTCM file".
tervik::Result<std::unique_ptr<Replay>> OpenReplayAt(const std::string& path,
                                                     const model::PlotOptions& options,
                                                     tervik::Duration target,
                                                     const std::string& talker, bool paused);

}  // namespace korvex::source
