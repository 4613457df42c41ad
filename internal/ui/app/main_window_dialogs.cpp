// The main window's dialogs: settings, correction, messages, the offline analysis window, and
// the files it is asked to open (the replay dialog, dropped files).
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <vector>

#include "internal/config/config_file.h"
#include "internal/ui/analysis/analysis_window.h"
#include "internal/ui/app/main_window.h"
#include "internal/ui/common/file_dialog.h"
#include "internal/ui/common/message_box.h"
#include "internal/ui/dialogs/connection_dialog.h"
#include "internal/ui/dialogs/correction_dialog.h"
#include "internal/ui/dialogs/messages_dialog.h"
#include "internal/ui/dialogs/plot_settings_dialog.h"
#include "internal/ui/toolbar/toolbar.h"
#include "tervik/transport/ports.h"

namespace korvex::ui {

// Runs the offline analysis window modally and returns when it closes. analysisOpen_ is set before
// exec and cleared after, so a call made while the window is open returns at once. A non-empty
// Analysis option makes this a verification run.
void MainWindow::analysisDialog(const std::string& path) {
  if (analysisOpen_) return;
  const Options& opt = shell_.options();
  const bool verification = !opt.Analysis.empty();
  AnalysisWindow::Host host;
  host.scale = scale_;
  host.build = {release_.Version, "", false};
  // filesInUse and closeDue capture this, so the window asks the shell each time it calls them
  // rather than getting values fixed now.
  host.filesInUse = [this] { return shell_.filesInUse(); };
  host.startPath = path;
  host.verification = verification;
  host.closeDue = [this] { return shell_.closeDue(tervik::Time::Now()); };
  host.snapshot = opt.Snapshot;
  host.report = opt.Report;
  analysisOpen_ = true;
  {
    // The window lives in its own block, so it is destroyed before analysisOpen_ is cleared and
    // before any close is queued.
    AnalysisWindow window(this, std::move(host));
    // A verification run draws at the start-up size, so that its snapshot compares between runs.
    if (verification && opt.Duration > tervik::Duration::zero()) {
      window.show();
    } else {
      window.showMaximized();
    }
    window.exec();
    // Only the first drawing failure is kept: a failure already in renderError_ is not replaced.
    if (window.runError() && !renderError_) recordDrawingFailure(window.runError());
    if (window.jump()) {
      const ReplayJump& jump = *window.jump();
      // After the window has closed, the jump is handed to the shell, which opens the file paused
      // at the chosen data time. The shell refuses this while connected or busy.
      command([&] { shell_.openReplayAt(jump.path, jump.at, jump.talker); });
    }
  }
  analysisOpen_ = false;
  // A timed verification run ends together with its analysis window. The timer stops, and the
  // close is queued so that it runs from the event loop after this method has returned.
  if (verification && opt.Duration > tervik::Duration::zero()) {
    timer_.stop();
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

tervik::Error MainWindow::saveConfig(const config::AppConfig& next) {
  // saveChangedAppConfig gets both the last saved configuration and the new one. The shell's saved
  // copy is replaced only after the write succeeds, so a failure keeps the previous copy.
  if (tervik::Error err = config::saveChangedAppConfig(configPath_, shell_.state().settings.saved, next)) {
    return err;
  }
  shell_.saved(next);
  return {};
}

void MainWindow::saveOrWarn(const config::AppConfig& next) {
  // Same as saveConfig, except that a failure is shown in a "Save configuration" warning instead
  // of being returned.
  if (tervik::Error err = saveConfig(next)) warn(this, "Save configuration", err.Text());
}

void MainWindow::connectionDialog() {
  // The dialog is refused in PPK mode, while busy and while connected.
  if (!shell_.connectionSettingsAllowed()) return;
  // Without an enumeration the port is typed.
  auto ports = tervik::transport::ListPorts();
  // When ListPorts fails, the dialog gets an empty port list.
  ConnectionDialog dialog(this, scale_, shell_.state().settings.connection,
                          ports ? *ports : std::vector<std::string>{});
  if (dialog.exec() != QDialog::Accepted) return;
  shell_.setConnection(dialog.config());
  // The toolbar reads the shell's connection afterwards, so it shows what the shell kept.
  toolbar_->setConnectionInfo(shell_.state().settings.connection.Description());
}

void MainWindow::plotSettingsDialog() {
  // The dialog reads the current configuration, saves through saveConfig and can take the latest
  // live position. Its options reach the shell only when it is accepted.
  PlotSettingsDialog dialog(this, scale_,
                            {[this] { return appConfig(); },
                             [this](const config::AppConfig& c) { return saveConfig(c); },
                             [this] { return shell_.latestPosition(); }});
  if (dialog.exec() != QDialog::Accepted) return;
  shell_.setPlotOptions(dialog.options());
}

void MainWindow::correctionDialog() {
  // The dialog saves through saveConfig and uses the live session and the event log. Its result is
  // not checked.
  CorrectionDialog dialog(this, scale_, appConfig().Correction,
                          {[this] { return shell_.liveSession(); },
                           [this] { return appConfig(); },
                           [this](const config::AppConfig& c) { return saveConfig(c); },
                           &shell_.state().eventLog});
  dialog.exec();
}

void MainWindow::messagesDialog() {
  MessagesDialog dialog(this, scale_, shell_.liveSession());
  dialog.exec();
}

void MainWindow::pickReplayFile() {
  // A refusal goes to the status line, and the file dialog is not shown.
  if (auto refusal = shell_.pickReplayRefusal()) {
    shell_.state().message = *refusal;
    return;
  }
  const FileFilter filters[] = {
      {"GNSS data (*.nmea;*.rtcm;*.rtcm3;*.log;*.bin)", "*.nmea;*.rtcm;*.rtcm3;*.log;*.bin"},
      {"All files", "*.*"}};
  const std::string path =
      fileDialogWithFilter(this, false, "Open NMEA / RTCM replay", "*.*", filters);
  // An empty path means the dialog was cancelled.
  if (!path.empty()) shell_.openFile(path);
}

void MainWindow::openFile(const std::string& path) {
  command([&] { shell_.openFile(path); });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag carrying URLs is accepted here; the drop itself sorts out the local files.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  dropFile(event->mimeData()->urls());
  event->acceptProposedAction();
}

// Non-local URLs are left out of the list but still counted in urls.size(). This lets the shell
// refuse, for example, one remote URL (count 1, no local file).
void MainWindow::dropFile(const QList<QUrl>& urls) {
  std::vector<std::string> local;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) local.push_back(url.toLocalFile().toStdString());
  }
  command([&] { shell_.dropFiles(local, static_cast<std::size_t>(urls.size())); });
}

}  // namespace korvex::ui
