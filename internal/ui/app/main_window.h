// The main window: menus, toolbar controls, the plan view and E/N/U panels drawn by the canvas,
// the live position panel, the log pane and the status line. It owns the live session, the
// plotted points and the event log, runs the 100 ms tick that polls background work and the
// session, and saves the settings after every command that changed them and at close.
//
// Everything here runs on the window thread. Opening a connection runs on a task of its own that
// hands its one result to the tick through a one-slot queue.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "internal/applog/log.h"
#include "internal/config/app_config.h"
#include "internal/graphics/canvas.h"
#include "internal/source/session.h"
#include "internal/ui/plots/client_area.h"
#include "internal/ui/app/options.h"
#include "internal/ui/plots/plot_model.h"
#include "internal/ui/status/traffic_log.h"
#include "internal/ui/app/verification_report.h"
#include "internal/ui/app/window_settings.h"
#include "tervik/base/chan.h"
#include "tervik/base/error.h"
#include "tervik/base/time.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace korvex::ui {

class FitButton;
class LogPane;

class MainWindow : public QMainWindow, private ClientHandler {
 public:
  // `configPath` is where settings are saved; `projectRoot` where recordings go.
  MainWindow(Options options, const config::AppConfig& saved, std::string configPath,
             std::string projectRoot);
  ~MainWindow() override;

  // The rest of the start-up once the window exists: layout, the -demo and -connect actions, the
  // tick, and showing the window.
  void start();

  // After the message loop: waits for a connection still being opened and closes it, closes the
  // live session (keeping its final statistics) and releases the canvas.
  void finish();

  // What the verification report needs.
  FrameStats frameStats() const { return frames_; }
  std::uint64_t pointCount() const { return plots_.points.size(); }
  double scale() const { return scale_; }
  const source::Stats& stats() const { return stats_; }
  // The last drawing failure of the run; a later successful frame does not clear it.
  const tervik::Error& renderError() const { return renderError_; }

  // Draws the current view offscreen and writes it to `path` as PNG.
  tervik::Error capture(const std::string& path);

  // The configuration as the window has it now.
  config::AppConfig appConfig() const { return currentAppConfig(settings_, plots_); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // ClientHandler.
  void paintClient() override;
  void resizeClient() override;
  void mousePress(double x, double y) override;
  void mouseMove(double x, double y) override;
  void mouseRelease(double x, double y) override;
  void mouseDoubleClick(double x, double y) override;
  void mouseWheel(double x, double y, double delta) override;
  void mouseCaptureLost() override;

  void buildMenus();
  void buildControls();
  void layoutControls();
  void enable();
  void updateRecordButton();
  void updateLivePosition();
  void updateAxisChecks();

  // Runs `action` as a command: saves the configuration if it changed, then repaints.
  void command(const std::function<void()>& action);
  void saveConfig(const config::AppConfig& next);

  void toggle();
  void toggleRecording();
  void loadDemo(std::int64_t n);
  void setSNRMode(bool on);
  void setConnectionKind(const std::string& kind);
  void fit();
  void clearSelection();

  void tick();
  void takeConnectionResult();
  void pollSession();
  // The tick found the link down: closes the session and reports `message` and any recording
  // failure.
  void connectionLost(const std::string& message);
  void logRecordingFailure(const tervik::Error& err);
  void flushLog();
  void recordDrawingFailure(const tervik::Error& err);
  // Draws one frame; its failure is also recorded as the drawing failure.
  tervik::Error drawFrame(graphics::Canvas& canvas);
  void syncFitButtons();

  bool busy() const { return pending_.has_value(); }
  bool connected() const { return session_ != nullptr; }

  Options opt_;
  tervik::Time started_;
  std::string configPath_;
  std::string projectRoot_;
  WindowSettings settings_;
  double scale_ = 1;
  double width_ = 0, height_ = 0;  // client size in layout units

  // Live session and the connection being opened.
  using OpenResult = tervik::Result<std::unique_ptr<source::Session>>;
  std::unique_ptr<source::Session> session_;
  std::optional<tervik::Chan<OpenResult>> pending_;
  std::jthread opener_;
  source::Stats stats_;
  std::optional<std::uint64_t> plotRevision_;
  applog::Log eventLog_;
  TrafficLog traffic_;
  bool recordFailed_ = false;
  std::string activeRecording_;
  std::string message_;

  PlotModel plots_;
  FrameStats frames_;
  tervik::Error renderError_;
  std::optional<graphics::Canvas> canvas_;

  QTimer timer_;
  ClientArea* client_ = nullptr;
  QComboBox* connectionType_ = nullptr;
  QPushButton* connectionButton_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* fitAll_ = nullptr;
  QPushButton* demo_ = nullptr;
  QPushButton* correction_ = nullptr;
  QPushButton* messages_ = nullptr;
  QPushButton* record_ = nullptr;
  QComboBox* viewSelect_ = nullptr;
  FitButton* fitHorizontal_ = nullptr;
  FitButton* fitVertical_ = nullptr;
  QPushButton* plotSettings_ = nullptr;
  QLabel* modeLabel_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* statusRight_ = nullptr;
  QLabel* livePosition_ = nullptr;
  LogPane* logBox_ = nullptr;
  QAction* connectAction_ = nullptr;
  std::array<QAction*, 3> axisActions_{};
};

}  // namespace korvex::ui
