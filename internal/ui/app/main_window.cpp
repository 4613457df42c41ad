#include "internal/ui/app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "internal/applog/with_error.h"
#include "internal/config/config_file.h"
#include "internal/graphics/fonts.h"
#include "internal/model/demo.h"
#include "internal/source/connection.h"
#include "internal/ui/plots/fit_button.h"
#include "internal/ui/common/fix_quality.h"
#include "internal/ui/status/log_pane.h"
#include "internal/ui/app/main_layout.h"
#include "internal/ui/plots/plot_painter.h"
#include "internal/ui/live/recording_name.h"
#include "internal/ui/status/status_line.h"

namespace korvex::ui {
namespace {

using applog::Level;

constexpr const char* kReady = "Ready. Select a device and connect, or load Demo.";
constexpr const char* kWaitingForFix = "\r\n  Waiting for a valid fix…";

// Toolbar buttons are 34 units wide, room for a short caption only; the full name is the
// tooltip and the accessible name.
void setButtonText(QPushButton* b, const QString& name, const QString& caption) {
  b->setText(caption);
  b->setToolTip(name);
  b->setAccessibleName(name);
}

QPushButton* toolButton(QWidget* parent, const QString& name, const QString& caption) {
  auto* b = new QPushButton(parent);
  setButtonText(b, name, caption);
  return b;
}

// Message boxes need someone to answer them; on a headless platform the text goes to standard
// error instead.
void warn(QWidget* parent, const QString& title, const std::string& text) {
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") {
    std::fprintf(stderr, "%s: %s\n", title.toStdString().c_str(), text.c_str());
    return;
  }
  QMessageBox::warning(parent, title, QString::fromStdString(text));
}

}  // namespace

MainWindow::MainWindow(Options options, const config::AppConfig& saved, std::string configPath,
                       std::string projectRoot)
    : opt_(std::move(options)),
      started_(tervik::Time::Now()),
      configPath_(std::move(configPath)),
      projectRoot_(std::move(projectRoot)),
      settings_(settingsAtStart(saved, opt_)),
      message_(kReady) {
  applyPlotSettings(saved, plots_);
  setWindowTitle("Korvex");
  client_ = new ClientArea(*this, this);
  setCentralWidget(client_);

  QScreen* screen = QGuiApplication::primaryScreen();
  scale_ = settings_.scale > 0 ? settings_.scale
                               : (screen != nullptr ? screen->logicalDotsPerInch() / 96.0 : 1.0);
  if (!(scale_ > 0)) scale_ = 1;
  client_->setScale(scale_);

  buildMenus();
  buildControls();

  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1180, 790);
  const int w = std::min(static_cast<int>(1180 * scale_), area.width());
  const int h = std::min(static_cast<int>(790 * scale_), area.height());
  setMinimumSize(std::min(static_cast<int>(kMinWidth * scale_), area.width()),
                 std::min(static_cast<int>(kMinHeight * scale_), area.height()));
  resize(w, h);
  move(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2);

  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

MainWindow::~MainWindow() { finish(); }

void MainWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu("File");
  file->addAction("Open replay file...")->setEnabled(false);
  file->addAction("Offline analysis...")->setEnabled(false);
  connectAction_ = file->addAction("Connect / Disconnect");
  connect(connectAction_, &QAction::triggered, this, [this] { command([this] { toggle(); }); });
  file->addSeparator();
  connect(file->addAction("Exit"), &QAction::triggered, this, [this] {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  });

  QMenu* view = menuBar()->addMenu("View");
  connect(view->addAction("Fit all"), &QAction::triggered, this,
          [this] { command([this] { fit(); }); });
  connect(view->addAction("Demo: 100,000 samples"), &QAction::triggered, this,
          [this] { command([this] { loadDemo(100000); }); });
  connect(view->addAction("Recreate graphics resources"), &QAction::triggered, this,
          [this] { command([this] { if (canvas_) canvas_->Discard(); }); });
  view->addSeparator();
  static constexpr std::array<const char*, 3> axisNames{"Position: E", "Position: N", "Position: U"};
  for (int j = 0; j < 3; ++j) {
    QAction* a = view->addAction(axisNames[static_cast<std::size_t>(j)]);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, j] {
      command([this, j] { plots_.toggleAxis(j); });
      updateAxisChecks();
    });
    axisActions_[static_cast<std::size_t>(j)] = a;
  }
  updateAxisChecks();
  QAction* clear = view->addAction("Clear selected epoch");
  clear->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(clear, &QAction::triggered, this, [this] { command([this] { clearSelection(); }); });

  QMenu* help = menuBar()->addMenu("Help");
  help->addAction("About Korvex…")->setEnabled(false);
}

void MainWindow::buildControls() {
  modeLabel_ = new QLabel("Mode", client_);
  modeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  connectionType_ = new QComboBox(client_);
  connectionType_->addItems({"Serial", "TCP", "PPK"});
  // The PPK work mode comes with the project tools; until then only the two connection kinds.
  if (auto* model = qobject_cast<QStandardItemModel*>(connectionType_->model())) {
    model->item(2)->setEnabled(false);
  }
  connectionType_->setCurrentIndex(settings_.connection.Kind == "tcpcli" ? 1 : 0);
  connect(connectionType_, &QComboBox::activated, this, [this](int index) {
    command([this, index] { setConnectionKind(index == 1 ? "tcpcli" : "serial"); });
  });

  // The dialogs behind these buttons are not part of this build yet.
  connectionButton_ = toolButton(client_, "Connection settings", "Setup");
  connectionButton_->setEnabled(false);
  connect_ = toolButton(client_, "Connect", "Conn");
  connect_->setObjectName("connect");
  connect(connect_, &QPushButton::clicked, this, [this] { command([this] { toggle(); }); });
  fitAll_ = toolButton(client_, "Fit all", "Fit");
  connect(fitAll_, &QPushButton::clicked, this, [this] { command([this] { fit(); }); });
  demo_ = toolButton(client_, "Demo", "Demo");
  connect(demo_, &QPushButton::clicked, this, [this] { command([this] { loadDemo(100000); }); });
  correction_ = toolButton(client_, "Correction", "Corr");
  correction_->setEnabled(false);
  messages_ = toolButton(client_, "Messages", "Msgs");
  messages_->setEnabled(false);
  record_ = toolButton(client_, "Record", "Rec");
  record_->setObjectName("record");
  record_->setCheckable(true);
  connect(record_, &QPushButton::clicked, this, [this] { command([this] { toggleRecording(); }); });

  viewSelect_ = new QComboBox(client_);
  viewSelect_->setObjectName("view");
  viewSelect_->addItems({"ENU", "SNR"});
  viewSelect_->setCurrentIndex(plots_.signalMode ? 1 : 0);
  connect(viewSelect_, &QComboBox::activated, this,
          [this](int index) { command([this, index] { setSNRMode(index == 1); }); });

  fitHorizontal_ = new FitButton(false, client_);
  fitHorizontal_->setToolTip("Fit H: keep latest time centered. Pressed = enabled.");
  fitHorizontal_->setAccessibleName("Fit horizontal");
  connect(fitHorizontal_, &FitButton::clicked, this, [this] {
    command([this] { plots_.centerLatest = !plots_.centerLatest; });
  });
  fitVertical_ = new FitButton(true, client_);
  fitVertical_->setToolTip("Fit V: fit E/N/U to visible data. Pressed = enabled.");
  fitVertical_->setAccessibleName("Fit vertical");
  connect(fitVertical_, &FitButton::clicked, this, [this] {
    command([this] {
      plots_.autoVertical = !plots_.autoVertical;
      plots_.follow = false;
    });
  });

  plotSettings_ = toolButton(client_, "Settings", "Set");
  plotSettings_->setEnabled(false);

  status_ = new QLabel(client_);
  status_->setObjectName("status");
  status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  statusRight_ = new QLabel(client_);
  statusRight_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  logBox_ = new LogPane(client_);
  logBox_->setObjectName("log");

  livePosition_ = new QLabel(kWaitingForFix, client_);
  livePosition_->setObjectName("livePosition");
  livePosition_->setFrameShape(QFrame::Box);
  livePosition_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  livePosition_->setAutoFillBackground(true);
}

void MainWindow::layoutControls() {
  width_ = client_->width() / scale_;
  height_ = client_->height() / scale_;
  const MainPanes panes = mainPanes(width_, height_, false);
  plots_.rightWidth = panes.right.W();

  QFont ui = graphics::UIFont(13 * scale_, client_);
  QFont small = graphics::UIFont(10 * scale_, client_);
  auto place = [&](QWidget* w, ControlRect r, const QFont& font) {
    w->setFont(font);
    w->setGeometry(static_cast<int>(r.x * scale_), static_cast<int>(r.y * scale_),
                   static_cast<int>(r.w * scale_), static_cast<int>(r.h * scale_));
  };
  auto placeCombo = [&](QComboBox* c, double x, double w) {
    c->setFont(ui);
    const int h = c->sizeHint().height();
    c->setGeometry(static_cast<int>(x * scale_), static_cast<int>(23 * scale_ - h / 2.0),
                   static_cast<int>(w * scale_), h);
  };
  place(modeLabel_, {12, 9, 36, 28}, ui);
  placeCombo(connectionType_, 54, 90);
  place(connectionButton_, {174, 9, 34, 28}, small);
  place(connect_, {214, 9, 34, 28}, small);
  place(fitAll_, {254, 9, 34, 28}, small);
  place(demo_, {294, 9, 34, 28}, small);
  place(correction_, {334, 9, 34, 28}, small);
  place(messages_, {374, 9, 34, 28}, small);
  place(record_, placeControl(Placed::Record, width_, height_, panes), small);
  const ControlRect view = placeControl(Placed::ViewSelect, width_, height_, panes);
  placeCombo(viewSelect_, view.x, view.w);
  place(fitHorizontal_, placeControl(Placed::FitHorizontal, width_, height_, panes), ui);
  place(fitVertical_, placeControl(Placed::FitVertical, width_, height_, panes), ui);
  fitHorizontal_->setScale(scale_);
  fitVertical_->setScale(scale_);
  place(plotSettings_, placeControl(Placed::PlotSettings, width_, height_, panes), small);
  place(status_, placeControl(Placed::Status, width_, height_, panes), ui);
  place(statusRight_, placeControl(Placed::StatusRight, width_, height_, panes), ui);
  place(logBox_, placeControl(Placed::LogBox, width_, height_, panes),
        graphics::MonoFont(12 * scale_, client_));
  const graphics::Rect& s = panes.sidebar;
  place(livePosition_, {s.L, s.T, s.W(), s.H()}, ui);

  // The fit buttons belong to the position panels.
  fitHorizontal_->setVisible(!plots_.signalMode);
  fitVertical_->setVisible(!plots_.signalMode);

  if (canvas_ && client_->width() >= 1 && client_->height() >= 1) {
    const qreal ratio = client_->devicePixelRatioF();
    if (tervik::Error err = canvas_->Resize(static_cast<std::uint32_t>(client_->width() * ratio),
                                            static_cast<std::uint32_t>(client_->height() * ratio),
                                            static_cast<float>(96 * scale_ * ratio))) {
      message_ = err.Text();
    }
  }
}

void MainWindow::start() {
  layoutControls();
  enable();
  if (!opt_.Analysis.empty()) {
    eventLog_.Record(applog::ModuleApp, Level::Warn,
                     "Offline analysis is not available in this build: " + opt_.Analysis);
  }
  if (opt_.Demo) loadDemo(opt_.DemoPoints);
  if (opt_.Connect) toggle();
  timer_.start(100);
  // A verification run draws at the documented window size, whatever the saved setting says.
  const bool verifying = opt_.Duration > tervik::Duration::zero() || !opt_.Snapshot.empty();
  if (settings_.saved.UI.Maximized && !verifying) {
    showMaximized();
  } else {
    show();
  }
  client_->repaint();
}

void MainWindow::finish() {
  timer_.stop();
  if (pending_) {
    if (auto result = pending_->Recv(tervik::Context::Background()); result && *result) {
      (**result)->Close();
    }
    pending_.reset();
  }
  if (opener_.joinable()) opener_.join();
  if (session_) {
    session_->Close();
    stats_ = session_->PlotSnapshot({}, plotRevision_).stats;
    session_.reset();
  }
  if (canvas_) {
    canvas_->Close();
    canvas_.reset();
  }
}

void MainWindow::command(const std::function<void()>& action) {
  const config::AppConfig before = appConfig();
  action();
  const config::AppConfig after = appConfig();
  if (!(before == after)) saveConfig(after);
  syncFitButtons();
  client_->update();
}

void MainWindow::syncFitButtons() {
  fitHorizontal_->setChecked(plots_.centerLatest);
  fitVertical_->setChecked(plots_.autoVertical);
}

void MainWindow::saveConfig(const config::AppConfig& next) {
  if (tervik::Error err = config::saveChangedAppConfig(configPath_, settings_.saved, next)) {
    warn(this, "Save configuration", err.Text());
    return;
  }
  settings_.saved = next;
}

void MainWindow::enable() {
  const bool isBusy = busy();
  setButtonText(connect_, isBusy ? "Opening..." : connected() ? "Disconnect" : "Connect",
                isBusy ? "Wait" : connected() ? "Disc" : "Conn");
  connect_->setEnabled(!isBusy);
  connectionType_->setEnabled(!isBusy && !connected());
  connectAction_->setEnabled(!isBusy);
  updateLivePosition();
  updateRecordButton();
}

void MainWindow::updateRecordButton() {
  const source::LoggingStatus rec = session_ ? session_->LoggingSnapshot() : source::LoggingStatus{};
  if (rec.Stopping) {
    setButtonText(record_, "Saving...", "Save");
  } else if (rec.Active) {
    setButtonText(record_, "Stop", "Stop");
  } else {
    setButtonText(record_, "Record", "Rec");
  }
  const bool canStart = !stats_.LastData.IsZero();
  record_->setEnabled(session_ != nullptr && !busy() && !rec.Stopping && (rec.Active || canStart));
  record_->setChecked(rec.Active);
}

void MainWindow::updateLivePosition() {
  std::string text = kWaitingForFix;
  if (session_) {
    const source::LivePosition p = session_->LivePosition();
    if (p.Quality != 0) {
      text = fmt::format(
          "\r\n  Lat {:.8f}°\r\n  Lon {:.8f}°\r\n  Alt {:.3f} m\r\n  {} · {} sats\r\n  UTC {}",
          p.Latitude, p.Longitude, p.AltitudeMSL, FixQualityName(p.Quality), p.Satellites,
          p.UTCText());
    }
  }
  if (!activeRecording_.empty()) {
    // The project folder's part of the path: day folder, "raw" and the file.
    const std::filesystem::path file = std::filesystem::path(activeRecording_).lexically_relative(projectRoot_);
    text += "\r\n\r\n  Recording to projects/\r\n  " + file.parent_path().string() + "/\r\n  " +
            file.filename().string();
  }
  livePosition_->setText(QString::fromStdString(text));
}

void MainWindow::updateAxisChecks() {
  for (std::size_t j = 0; j < 3; ++j) axisActions_[j]->setChecked(plots_.axes[j]);
}

void MainWindow::setConnectionKind(const std::string& kind) {
  if (connected() || busy() || settings_.connection.Kind == kind) return;
  settings_.connection.Kind = kind;
  // Choosing another connection kind ends the command line's one-run override.
  settings_.inputOverrideActive = false;
}

void MainWindow::fit() { plots_.fit(settings_.plot); }

void MainWindow::clearSelection() { plots_.selected.reset(); }

void MainWindow::setSNRMode(bool on) {
  plots_.signalMode = on;
  layoutControls();
}

void MainWindow::loadDemo(std::int64_t n) {
  if (busy()) return;
  if (connected()) toggle();
  if (n < 1 || n > std::numeric_limits<int>::max()) n = 100000;
  plots_.points = model::Demo(static_cast<int>(n));
  plots_.displayOrigin.reset();
  plots_.selected.reset();
  stats_ = {};
  plots_.demo = true;
  fit();
  message_ = fmt::format("Demo: {} samples. Simulated data, not device measurements.", n);
  enable();
}

void MainWindow::toggle() {
  if (busy()) return;
  if (session_) {
    session_->Close();
    stats_ = session_->PlotSnapshot({}, plotRevision_).stats;
    traffic_.report(eventLog_, applog::ModuleDevice, stats_.Bytes, true, stats_, tervik::Time::Now());
    message_ = "Disconnected. Last samples retained.";
    eventLog_.Record(applog::ModuleDevice, Level::Info, message_);
    if (tervik::Error err = session_->LoggingSnapshot().RecordingStats.Err) {
      message_ += " Recording failed: " + err.Text();
      logRecordingFailure(err);
    }
    session_.reset();
    activeRecording_.clear();
    enable();
    return;
  }
  pending_.emplace(1);
  message_ = "Opening " + settings_.connection.Description() + "...";
  eventLog_.Record(applog::ModuleDevice, Level::Info,
                   "Opening " + settings_.connection.Kind + " connection.");
  enable();
  if (opener_.joinable()) opener_.join();
  opener_ = std::jthread([queue = *pending_, config = settings_.connection] {
    queue.TrySend(source::OpenConnection(config));
  });
}

void MainWindow::toggleRecording() {
  if (!session_) {
    message_ = "Connect first to record device logs.";
    return;
  }
  const source::LoggingStatus rec = session_->LoggingSnapshot();
  if (rec.Stopping) return;
  if (rec.Active) {
    if (tervik::Error err = session_->StopLogging()) {
      message_ = "Stop logging failed: " + err.Text();
      logRecordingFailure(err);
    } else {
      message_ = "Recording stopped.";
      eventLog_.Record(applog::ModuleRecording, Level::Info, message_);
    }
    activeRecording_.clear();
  } else if (!stats_.LastData.IsZero()) {
    auto paths = recordingPath(projectRoot_, recordingBaseName(settings_.connection),
                               tervik::Civil(tervik::Time::Now(), false),
                               settings_.saved.Correction);
    tervik::Error err = paths ? session_->StartLogging(paths->device, paths->correction)
                              : paths.error();
    if (err) {
      message_ = "Start logging failed: " + err.Text();
      eventLog_.Record(applog::ModuleRecording, Level::Error,
                       applog::WithError("Start recording failed", err));
    } else {
      activeRecording_ = paths->device;
      layoutControls();
      message_ = "Recording started: " + std::filesystem::path(paths->device).filename().string();
      recordFailed_ = false;
      eventLog_.Record(applog::ModuleRecording, Level::Info, message_);
    }
  }
  updateRecordButton();
}

void MainWindow::logRecordingFailure(const tervik::Error& err) {
  if (recordFailed_) return;
  eventLog_.Record(applog::ModuleRecording, Level::Error, applog::WithError("Recording failed", err));
  recordFailed_ = true;
}

void MainWindow::tick() {
  takeConnectionResult();
  if (session_) pollSession();
  updateLivePosition();
  updateRecordButton();

  std::optional<LiveStatus> live;
  if (session_) {
    live = LiveStatus{stats_, session_->LoggingSnapshot(), session_->CorrectionSnapshot().Status};
    if (tervik::Error err = live->recording.RecordingStats.Err) logRecordingFailure(err);
  }
  status_->setText(QString::fromStdString(
      composeStatusLine(message_, live, plots_.selectedDisplayed(), tervik::Time::Now())));
  flushLog();
  client_->update();

  if (opt_.Duration > tervik::Duration::zero() && tervik::Since(started_) >= opt_.Duration) {
    timer_.stop();
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void MainWindow::takeConnectionResult() {
  if (!pending_) return;
  std::optional<OpenResult> result = pending_->TryRecv();
  if (!result) return;
  pending_.reset();
  if (!*result) {
    message_ = "Connection failed: " + result->error().Text();
    eventLog_.Record(applog::ModuleDevice, Level::Error,
                     applog::WithError("Connection failed", result->error()));
  } else {
    session_ = std::move(**result);
    if (tervik::Error err = session_->SetPlotOptions(settings_.plot)) {
      eventLog_.Record(applog::ModuleDevice, Level::Warn, "Plot options not applied: " + err.Text());
    }
    session_->SetApplicationLog(&eventLog_);
    traffic_.reset();
    recordFailed_ = false;
    eventLog_.Record(applog::ModuleDevice, Level::Info, "Device connected.");
    plots_.points.clear();
    plots_.selected.reset();
    plots_.displayOrigin.reset();
    plotRevision_.reset();
    plots_.demo = false;
    stats_ = {};
    fit();
    message_ = settings_.connection.Description();
  }
  enable();
}

void MainWindow::pollSession() {
  const std::uint64_t positions = stats_.Positions;
  const std::optional<std::uint64_t> revision = plotRevision_;
  source::PlotData data = session_->PlotSnapshot(std::move(plots_.points), plotRevision_);
  plots_.points = std::move(data.points);
  stats_ = std::move(data.stats);
  plotRevision_ = data.revision;
  if (plots_.selected && plots_.selectedIndex() < 0) plots_.selected.reset();
  traffic_.report(eventLog_, applog::ModuleDevice, stats_.Bytes, !stats_.Connected, stats_,
                  tervik::Time::Now());
  if (plotRevision_ != revision && !plots_.displayOrigin) {
    plots_.displayOrigin = model::Reference(plots_.points, settings_.plot);
  }
  if (!stats_.Connected) {
    connectionLost("Connection lost: " + stats_.Error);
    return;
  }
  if (plots_.follow && stats_.Positions != positions) {
    plots_.view = plot::FitMapped(plots_.points, plots_.displayOrigin);
    plots_.fitTime();
  }
}

void MainWindow::connectionLost(const std::string& message) {
  message_ = message;
  eventLog_.Record(applog::ModuleDevice, Level::Error, "Device connection lost.");
  session_->Close();
  if (tervik::Error err = session_->LoggingSnapshot().RecordingStats.Err) {
    message_ += " Recording failed: " + err.Text();
    logRecordingFailure(err);
  }
  session_.reset();
  activeRecording_.clear();
  enable();
}

void MainWindow::flushLog() { logBox_->append(eventLog_.Drain()); }

void MainWindow::recordDrawingFailure(const tervik::Error& err) {
  renderError_ = err;
  message_ = err.Text();
  status_->setText(QString::fromStdString(message_));
}

tervik::Error MainWindow::drawFrame(graphics::Canvas& canvas) {
  const auto start = std::chrono::steady_clock::now();
  if (tervik::Error err = canvas.Begin()) {
    recordDrawingFailure(err);
    return err;
  }
  FrameLayout frame{width_, height_, mainPanes(width_, height_, false), !activeRecording_.empty()};
  paintPlots(canvas, plots_, frame);
  tervik::Error err = canvas.End();
  if (err) recordDrawingFailure(err);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  frames_.lastMS = ms;
  frames_.maxMS = std::max(frames_.maxMS, ms);
  ++frames_.frames;
  return err;
}

void MainWindow::paintClient() {
  if (width_ < 10 || height_ < 10) return;
  if (!canvas_) {
    const qreal ratio = client_->devicePixelRatioF();
    auto canvas = graphics::Canvas::NewWindow(
        client_, static_cast<std::uint32_t>(client_->width() * ratio),
        static_cast<std::uint32_t>(client_->height() * ratio), static_cast<float>(96 * scale_ * ratio));
    if (!canvas) {
      recordDrawingFailure(canvas.error());
      return;
    }
    canvas_.emplace(std::move(*canvas));
  }
  // A failed frame is already in the event log; the next paint tries again.
  (void)drawFrame(*canvas_);
}

tervik::Error MainWindow::capture(const std::string& path) {
  auto canvas = graphics::Canvas::NewOffscreen(static_cast<std::uint32_t>(std::lround(width_ * scale_)),
                                               static_cast<std::uint32_t>(std::lround(height_ * scale_)),
                                               static_cast<float>(96 * scale_));
  if (!canvas) return canvas.error();
  tervik::Error err = drawFrame(*canvas);
  if (!err) err = canvas->WritePNG(path);
  canvas->Close();
  return err;
}

void MainWindow::resizeClient() {
  if (scale_ > 0) layoutControls();
}

void MainWindow::mousePress(double x, double y) {
  plots_.press(x, y);
  if (plots_.dragging()) client_->grabMouse();
}

void MainWindow::mouseMove(double x, double y) {
  if (plots_.move(x, y)) client_->update();
}

void MainWindow::mouseRelease(double x, double y) {
  const bool wasDragging = plots_.dragging();
  const bool selected = plots_.release(x, y);
  if (wasDragging) client_->releaseMouse();
  syncFitButtons();
  if (selected || wasDragging) client_->update();
}

void MainWindow::mouseDoubleClick(double x, double y) {
  if (plots_.doubleClick(x, y, settings_.plot)) client_->update();
}

void MainWindow::mouseWheel(double x, double y, double delta) {
  if (plots_.wheel(x, y, delta)) {
    syncFitButtons();
    client_->update();
  }
}

void MainWindow::mouseCaptureLost() { plots_.cancelDrag(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  timer_.stop();
  saveConfig(appConfig());
  if (!opt_.Snapshot.empty() && opt_.Analysis.empty()) {
    if (tervik::Error err = capture(opt_.Snapshot)) recordDrawingFailure(err);
  }
  event->accept();
}

}  // namespace korvex::ui
