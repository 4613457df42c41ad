/*
 * Carries out the shell's commands on the shared WindowState s_ and on the parts that report into
 * it: the live link, the replay control, the rover plot and the PPK flow. Most commands first
 * check ppkMode and busy(). When refused they either return silently or leave a reason in
 * s_.message. Each tick polls the replay, then the live session, then the PPK work. controls() and
 * sidebar() read all parts back into plain structs that the window applies.
 */
#include "internal/ui/app/shell.h"

#include <limits>

#include <fmt/format.h>

#include <filesystem>

#include "internal/model/demo.h"
#include "internal/ppk/rtklib_tools.h"
#include "internal/ui/live/live_position.h"
#include "internal/ui/status/status_line.h"

namespace korvex::ui {
namespace {

// This refusal text is shared by picking a file and dropping one while a device is connected.
constexpr const char* kDisconnectFirst = "Disconnect the device before opening a file.";

}  // namespace

// started_ is taken at construction, and closeDue measures -duration from it. The settings are the
// saved configuration with the command line's overrides applied.
Shell::Shell(Options options, const config::AppConfig& saved, std::string projectRoot)
    : opt_(std::move(options)), started_(tervik::Time::Now()) {
  s_.settings = settingsAtStart(saved, opt_);
  s_.projectRoot = std::move(projectRoot);
  applyPlotSettings(saved, s_.plots);
}

void Shell::toggle() {
  // When connected this disconnects. Otherwise it stops any replay and opens the connection from
  // the current settings.
  if (s_.ppkMode || busy()) return;
  if (live_.connected()) {
    live_.disconnect(true);
    return;
  }
  replay_.stop(tervik::Time::Now());
  live_.open(s_.settings.connection);
}

void Shell::loadDemo(std::int64_t n) {
  if (s_.ppkMode || busy()) return;
  // A connected link is closed before the demo replaces the data.
  if (live_.connected()) live_.disconnect(false);
  replay_.stop(tervik::Time::Now());
  // Out-of-range counts fall back to 100000, so the int cast cannot overflow. For example, 0 or
  // 3000000000 both become 100000, and the message then reports 100000.
  if (n < 1 || n > std::numeric_limits<int>::max()) n = 100000;
  s_.clearData();
  s_.plots.points = model::Demo(static_cast<int>(n));
  s_.plots.demo = true;
  s_.fit();
  s_.message = fmt::format("Demo: {} samples. Simulated data, not device measurements.", n);
}

void Shell::setSNRMode(bool on) {
  s_.plots.signalMode = on;
  // Switching between the position and signal views resets the signal scroll.
  s_.signalScroll.reset();
}

WorkMode Shell::workMode() const {
  if (s_.ppkMode) return WorkMode::PPK;
  // Any connection kind other than "tcpcli" counts as Serial.
  return s_.settings.connection.Kind == "tcpcli" ? WorkMode::TCP : WorkMode::Serial;
}

void Shell::changeWorkMode(WorkMode mode) {
  if (mode == WorkMode::PPK) {
    if (s_.ppkMode) return;
    s_.ppkMode = true;  // a live session keeps running
    // Entering PPK mode shows the rover already selected in the project tree in the rover plot.
    if (!selectedRover_.empty()) rover_.select(selectedRover_, false, live_.activeRecording());
    return;
  }
  const std::string kind = mode == WorkMode::TCP ? "tcpcli" : "serial";
  source::ConnectionConfig& connection = s_.settings.connection;
  const bool changes = kind != connection.Kind;
  // Choosing the current connection kind outside PPK mode does nothing. Choosing it from PPK mode
  // only leaves PPK mode.
  if (!s_.ppkMode && !changes) return;
  // A different kind is refused while connected or busy. Returning early here leaves PPK mode and
  // the rover plot untouched.
  if (changes && (live_.connected() || busy())) return;
  rover_.close();
  s_.ppkMode = false;
  if (!changes) return;
  // The command line's address was for one run: the saved connection comes back first.
  if (s_.settings.inputOverrideActive) {
    connection = s_.settings.saved.Connection(s_.settings.saved.DevType);
    s_.settings.inputOverrideActive = false;
  }
  connection.Kind = kind;
}

void Shell::setConnection(const source::ConnectionConfig& connection) {
  // Unchanged settings return early, so an unchanged dialog keeps a command line address override.
  if (s_.settings.connection == connection) return;
  s_.settings.connection = connection;
  s_.settings.inputOverrideActive = false;
}

void Shell::setPlotOptions(const model::PlotOptions& options) {
  s_.settings.plot = options;
  replay_.setPlotOptions(options);
  live_.applyPlotOptions(options);
  // The display origin is chosen again from the points already held, so the points themselves are
  // kept.
  s_.plots.displayOrigin = model::Reference(s_.plots.points, options);
  s_.plots.fit(options);
}

void Shell::selectTreeItem(const std::string& rover, bool roverParent, bool any) {
  selectedRover_ = rover;
  roverParentSelected_ = roverParent;
  treeSelection_ = any;
  ppk_.selectRover(rover);
  // The PPK flow always learns the rover, but the rover plot shows it only in PPK mode and for a
  // non-empty rover.
  if (s_.ppkMode && !rover.empty()) rover_.select(rover, false, live_.activeRecording());
}

std::string Shell::toolDirectory() const {
  // The parent of the projects root is passed as the program folder when the RTKLIB tool directory
  // is resolved.
  const std::string program = std::filesystem::path(s_.projectRoot).parent_path().string();
  return ppk::rtklibToolDirectory(s_.settings.saved.RTKLIBBin, program);
}

void Shell::escape() {
  // A first Escape closes the rover summary, and a second one clears the selected epoch.
  if (rover_.summaryShown()) {
    rover_.hideSummary();
  } else {
    clearSelection();
  }
}

std::optional<std::string> Shell::pickReplayRefusal() const {
  if (live_.connected() || busy()) return kDisconnectFirst;
  return std::nullopt;
}

void Shell::openFile(const std::string& path) {
  if (live_.connected() || busy()) return;
  replay_.openFile(path);
}

void Shell::dropFiles(std::span<const std::string> localFiles, std::size_t dropped) {
  // The checks run in order. A link that is connected, opening or closing is refused first. A file
  // that is already loading is refused next. After that exactly one dropped item, being a local
  // file, is opened. So one remote URL (dropped 1, local 0) and two files both get "Drop one…".
  if (live_.connected() || live_.opening() || live_.closing()) {
    s_.message = kDisconnectFirst;
  } else if (replay_.opening()) {
    s_.message = "A file is already loading.";
  } else if (dropped == 1 && localFiles.size() == 1) {
    replay_.openFile(localFiles.front());
  } else {
    s_.message = "Drop one NMEA/RTCM file at a time.";
  }
}

std::vector<std::string> Shell::filesInUse() const {
  std::vector<std::string> files = live_.recordingFiles();
  // The replay's file is added only while a replay is open.
  if (replay_.open()) files.push_back(replay_.path());
  return files;
}

void Shell::openReplayAt(const std::string& path, tervik::Duration target,
                         const std::string& talker) {
  // Seeking has its own refusal text, and the current replay stays as it was.
  if (live_.connected() || busy()) {
    s_.message = "Disconnect the device before seeking an offline file.";
    return;
  }
  replay_.openAt(path, target, talker);
}

void Shell::tick(const tervik::Time& now, double replaySpeed) {
  replay_.poll(replaySpeed, now);
  // A file with satellite data only shows the signal view.
  if (replay_.wantsSignalView() && !s_.plots.signalMode) setSNRMode(true);
  live_.poll(now);
  ppk_.poll(live_.activeRecording());
}

std::string Shell::statusLine(const tervik::Time& now) {
  std::optional<LiveStatus> status;
  if (live_.connected()) {
    status = LiveStatus{s_.stats, live_.recording(), live_.correction()};
    // A recording failure is checked each time the status line is built while connected.
    if (tervik::Error err = status->recording.RecordingStats.Err) s_.logRecordingFailure(err);
  }
  // Live statistics are passed only while connected; otherwise status stays empty.
  return composeStatusLine(s_.message, status, s_.plots.selectedDisplayed(), now);
}

source::LivePosition Shell::livePosition(const tervik::Time& now) const {
  return freshLivePosition(live_.livePosition(), now);
}

ControlStates Shell::controls() const {
  ControlStates c;
  const bool isBusy = busy();
  const bool connected = live_.connected();
  // Opening is checked before linkUp, so the state shows Opening for as long as the link is
  // opening.
  c.connection = live_.opening()  ? ConnectionState::Opening
                 : live_.linkUp() ? ConnectionState::Connected
                                  : ConnectionState::Disconnected;
  // Closing is checked before busy because closing also counts as busy. A loading replay also
  // makes busy true, so it shows "Opening...".
  c.connectText = live_.closing() ? "Closing..."
                  : isBusy        ? "Opening..."
                  : connected     ? "Disconnect"
                                  : "Connect";
  c.connectEnabled = !isBusy && !s_.ppkMode;
  c.connectMenuEnabled = c.connectEnabled;
  c.connectionSettingsEnabled = connectionSettingsAllowed();
  c.importRoverEnabled = !ppk_.importRunning();

  const source::LoggingStatus rec = live_.recording();
  c.recordText = rec.Stopping ? "Saving..." : rec.Active ? "Stop" : "Record";
  // Recording can start only outside PPK mode and after data has arrived, when LastData is
  // non-zero. A running recording can be stopped whenever connected, not busy and not already
  // stopping.
  const bool canStart = !s_.ppkMode && !s_.stats.LastData.IsZero();
  c.recordEnabled = connected && !isBusy && !rec.Stopping && (rec.Active || canStart);
  c.recording = rec.Active;

  c.workMode = workMode();
  c.replayShown = replay_.open();
  c.replayPlaying = replay_.playing();
  c.playLabel = replay_.playLabel();
  // The progress text stays empty unless a replay is shown.
  if (c.replayShown) c.replayProgress = replayProgressText(replay_.status());
  return c;
}

SidebarContext Shell::sidebar(bool projectsTab) const {
  SidebarContext c{s_.ppkMode, !live_.activeRecording().empty(), projectsTab, busy(), live_.connected()};
  c.importRunning = ppk_.importRunning();
  c.jobRunning = ppk_.jobRunning();
  c.treeHasRovers = ppk_.treeHasRovers();
  c.nothingSelected = !treeSelection_;
  c.selectedRover = selectedRover_;
  c.roverParentSelected = roverParentSelected_;
  c.activeRecording = live_.activeRecording();
  c.roverShown = rover_.path();
  c.roverLoading = rover_.loading();
  c.roverHasSolution = rover_.hasSolution();
  c.roverHelp = ppk_.roverHelp();
  return c;
}

bool Shell::closeDue(const tervik::Time& now) const {
  // A zero or negative Duration never closes the window. For example, with 30 s the close falls
  // due at the first check 30 s or more after construction.
  return opt_.Duration > tervik::Duration::zero() && now.Sub(started_) >= opt_.Duration;
}

}  // namespace korvex::ui
