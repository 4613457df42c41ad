// The main window: menus, the areas (toolbar, sidebar, plots, log pane, status bar) and the 100 ms
// tick. What each command and tick does is the shell's (shell.h); the window forwards commands,
// shows the shell's state in its areas, paints the plots with the canvas, and saves the settings
// after every command that changed them and at close.
//
// Everything here runs on the window thread; background work runs through the shell.
#pragma once

#include <QMainWindow>
#include <QList>
#include <QTimer>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "internal/config/app_config.h"
#include "internal/graphics/canvas.h"
#include "internal/ui/app/options.h"
#include "internal/ui/app/shell.h"
#include "internal/ui/app/verification_report.h"
#include "internal/ui/plots/client_area.h"
#include "internal/update/release.h"
#include "tervik/base/error.h"

class QAction;
class QPlainTextEdit;
class QScrollBar;

namespace korvex::ui {

class FitButton;
class LogPane;
class ProjectMenus;
class Sidebar;
class StatusBar;
class Toolbar;

class MainWindow : public QMainWindow, private ClientHandler {
 public:
  // `configPath` is where settings are saved; `projectRoot` where recordings go.
  MainWindow(Options options, const config::AppConfig& saved, std::string configPath,
             std::string projectRoot);
  ~MainWindow() override;

  // The rest of the start-up once the window exists: layout, the -demo and -connect actions, the
  // tick, and showing the window.
  void start();
  // The build's release identity, for the About dialog's update check.
  void setRelease(const update::Release& release) { release_ = release; }

  // After the message loop: background work ends and the live session closes, keeping its
  // final statistics; the canvas is released.
  void finish();

  // What the verification report needs.
  FrameStats frameStats() const { return frames_; }
  std::uint64_t pointCount() const { return shell_.state().plots.points.size(); }
  double scale() const { return scale_; }
  const source::Stats& stats() const { return shell_.state().stats; }
  // The last drawing failure of the run; a later successful frame does not clear it.
  const tervik::Error& renderError() const { return renderError_; }
  // The shell behind the window, for tests that look past the widgets.
  const Shell& shell() const { return shell_; }

  // Draws the current view offscreen and writes it to `path` as PNG.
  tervik::Error capture(const std::string& path);

  // The configuration as the window has it now.
  config::AppConfig appConfig() const { return shell_.appConfig(); }

  // Opens `path` as a replay (what the file dialog does).
  void openFile(const std::string& path);
  // What dropping `urls` on the window does: one local file opens as a replay, anything else is
  // refused with a status message.
  void dropFile(const QList<QUrl>& urls);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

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
  void connectToolbar();
  void layout();
  // Shows the shell's control states, the live position and the sidebar after any change.
  void enable();
  void updateAxisChecks();
  void syncFitButtons();
  // Shows the C/N0 chart's scroll range and offset of the last frame on its scroll bar.
  void syncSignalScrollBar();

  // Runs `action` as a command: saves the configuration if it changed, then refreshes the
  // controls and repaints.
  void command(const std::function<void()>& action);
  // Saves `next` when it differs from the saved configuration and keeps it; the failure is
  // returned for the caller to show.
  tervik::Error saveConfig(const config::AppConfig& next);
  // Shows a failed save of the settings a command changed.
  void saveOrWarn(const config::AppConfig& next);

  // The dialogs behind the toolbar's buttons, modal; the tick keeps running under them.
  void connectionDialog();
  void plotSettingsDialog();
  void correctionDialog();
  void messagesDialog();

  // The offline analysis window, modal, loading `path` at once when one is given; afterwards the
  // replay jumps where the window asked to.
  void analysisDialog(const std::string& path);

  void changeWorkMode(int index);
  void pickReplayFile();
  // PPK mode: the project tree's selection and clicks, and the rover summary box.
  void connectProjectTree();
  void syncRoverSummary();

  void tick();
  void flushLog();
  void recordDrawingFailure(const tervik::Error& err);
  // Draws one frame; its failure is also recorded as the drawing failure.
  tervik::Error drawFrame(graphics::Canvas& canvas);

  Shell shell_;
  update::Release release_;
  std::string configPath_;
  double scale_ = 1;
  double width_ = 0, height_ = 0;  // client size in layout units
  std::optional<SidebarContext> sidebarShown_;  // what the sidebar was last laid out for

  bool analysisOpen_ = false;
  FrameStats frames_;
  tervik::Error renderError_;
  std::optional<graphics::Canvas> canvas_;

  QTimer timer_;
  ClientArea* client_ = nullptr;
  Toolbar* toolbar_ = nullptr;
  Sidebar* sidebar_ = nullptr;
  StatusBar* statusBar_ = nullptr;
  LogPane* logBox_ = nullptr;
  FitButton* fitHorizontal_ = nullptr;
  FitButton* fitVertical_ = nullptr;
  QScrollBar* signalScrollBar_ = nullptr;
  std::unique_ptr<ProjectMenus> projectMenus_;
  QPlainTextEdit* roverSummary_ = nullptr;
  bool roverLaidOut_ = false;  // the last layout was for the rover plot
  double pressX_ = 0, pressY_ = 0;  // where the last mouse press in the plots was
  QAction* connectAction_ = nullptr;
  std::array<QAction*, 3> axisActions_{};
};

}  // namespace korvex::ui
