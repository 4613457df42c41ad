/*
 * Builds and drives the main window. The constructor picks the scale, builds menus and controls,
 * and sizes the window; start then lays it out, shows it and starts the 100 ms tick. Every user
 * action goes through command, which compares the configuration before and after the action to
 * save a change, then calls enable. enable refreshes the controls from the shell's state and lays
 * out again when the sidebar context, the rover plot or the plot mode moved. layout turns the
 * client size into layout units, places widgets with mainPanes and placeControl, and resizes the
 * canvas. closeEvent and finish stop the timer before cancelling work and releasing the canvas.
 */
#include "internal/ui/app/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

#include "internal/config/build_settings.h"
#include "internal/graphics/fonts.h"
#include "internal/ui/app/main_layout.h"
#include "internal/ui/common/widget_geometry.h"
#include "internal/ui/dialogs/about_dialog.h"
#include "internal/ui/live/live_position.h"
#include "internal/ui/plots/fit_button.h"
#include "internal/ui/replay/replay_bar.h"
#include "internal/ui/sidebar/project_menus.h"
#include "internal/ui/sidebar/sidebar.h"
#include "internal/ui/status/log_pane.h"
#include "internal/ui/status/status_bar.h"
#include "internal/ui/toolbar/icon_button.h"
#include "internal/ui/toolbar/toolbar.h"

namespace korvex::ui {

MainWindow::MainWindow(Options options, const config::AppConfig& saved, std::string configPath,
                       std::string projectRoot)
    : shell_(std::move(options), saved, std::move(projectRoot)),
      configPath_(std::move(configPath)) {
  setWindowTitle("Korvex");
  setAcceptDrops(true);
  // Tooltips show even while another window is active.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  client_ = new ClientArea(*this, this);
  setCentralWidget(client_);

  QScreen* screen = QGuiApplication::primaryScreen();
  const double forced = shell_.state().settings.scale;
  // A scale set in the settings wins. Otherwise the scale is the screen's logical DPI over 96, so
  // 144 DPI gives 1.5, and it is 1 when there is no screen.
  scale_ = forced > 0 ? forced : (screen != nullptr ? screen->logicalDotsPerInch() / 96.0 : 1.0);
  // The negated test also catches NaN, which a plain scale_ <= 0 would let through.
  if (!(scale_ > 0)) scale_ = 1;
  client_->setScale(scale_);

  buildMenus();
  buildControls();

  // Without a screen, the available area is taken to be exactly the default 1180 x 790.
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1180, 790);
  const int w = std::min(static_cast<int>(1180 * scale_), area.width());
  const int h = std::min(static_cast<int>(790 * scale_), area.height());
  // The minimum is clamped to the available area as well, so a small screen never gets a minimum
  // larger than itself.
  setMinimumSize(std::min(static_cast<int>(kMinWidth * scale_), area.width()),
                 std::min(static_cast<int>(kMinHeight * scale_), area.height()));
  resize(w, h);
  // Centres the window in the available area, offset by the area's origin for screens not at 0,0.
  move(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2);

  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

MainWindow::~MainWindow() { finish(); }

void MainWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu("File");
  connect(file->addAction("Open replay file..."), &QAction::triggered, this,
          [this] { command([this] { pickReplayFile(); }); });
  connect(file->addAction("Offline analysis..."), &QAction::triggered, this,
          [this] { analysisDialog(shell_.replay().path()); });
  connectAction_ = file->addAction("Connect / Disconnect");
  connect(connectAction_, &QAction::triggered, this, [this] { command([this] { shell_.toggle(); }); });
  file->addSeparator();
  connect(file->addAction("Exit"), &QAction::triggered, this, [this] {
    // Queued so the close happens after this action's handler has returned.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  });

  QMenu* view = menuBar()->addMenu("View");
  connect(view->addAction("Fit all"), &QAction::triggered, this,
          [this] { command([this] { shell_.fit(); }); });
  connect(view->addAction("Demo: 100,000 samples"), &QAction::triggered, this,
          [this] { command([this] { shell_.loadDemo(100000); }); });
  connect(view->addAction("Recreate graphics resources"), &QAction::triggered, this,
          [this] { command([this] { if (canvas_) canvas_->Discard(); }); });
  view->addSeparator();
  static constexpr std::array<const char*, 3> axisNames{"Position: E", "Position: N", "Position: U"};
  for (int j = 0; j < 3; ++j) {
    QAction* a = view->addAction(axisNames[static_cast<std::size_t>(j)]);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, j] {
      command([this, j] { shell_.toggleAxis(j); });
      // Re-reads the shell's axes so each checkable action shows the shell's state rather than its
      // own toggled check.
      updateAxisChecks();
    });
    axisActions_[static_cast<std::size_t>(j)] = a;
  }
  updateAxisChecks();
  QAction* clear = view->addAction("Clear selected epoch");
  clear->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(clear, &QAction::triggered, this, [this] { command([this] { shell_.escape(); }); });

  QMenu* help = menuBar()->addMenu("Help");
  connect(help->addAction("About Korvex…"), &QAction::triggered, this, [this] {
    const bool restart = RunAboutDialog(this, scale_, release_, [this] {
      const ControlStates c = shell_.controls();
      // Recording, or a recorder whose button still reads Saving..., blocks an install from the
      // About dialog.
      return InstallBlockers{.recording = c.recording || c.recordText == "Saving..."};
    });
    if (restart) close();
  });
}

void MainWindow::buildControls() {
  toolbar_ = new Toolbar(client_);
  // Index 1 is the signal view and 0 the position panels; enable and the viewSelect handler use
  // the same mapping.
  toolbar_->viewSelect->setCurrentIndex(shell_.state().plots.signalMode ? 1 : 0);
  toolbar_->setConnectionInfo(shell_.state().settings.connection.Description());
  connectToolbar();

  fitHorizontal_ = new FitButton(false, client_);
  connect(fitHorizontal_, &FitButton::clicked, this,
          [this] { command([this] { shell_.toggleFitHorizontal(); }); });
  fitVertical_ = new FitButton(true, client_);
  connect(fitVertical_, &FitButton::clicked, this,
          [this] { command([this] { shell_.toggleFitVertical(); }); });
  syncFitButtons();

  signalScrollBar_ = new QScrollBar(Qt::Horizontal, client_);
  signalScrollBar_->setObjectName("signalScroll");
  signalScrollBar_->setSingleStep(SignalScroll::kLineStep);
  // The scroll bar stays hidden until layout shows it in signal mode.
  signalScrollBar_->hide();
  connect(signalScrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
    // scrollTo reports whether the offset moved; only then is a repaint needed.
    if (shell_.state().signalScroll.scrollTo(value)) client_->update();
  });

  sidebar_ = new Sidebar(client_);
  // A tab switch changes what the sidebar holds, so the panes are laid out again.
  sidebar_->tabChanged = [this] {
    layout();
    client_->update();
  };
  statusBar_ = new StatusBar(client_);
  logBox_ = new LogPane(client_);
  logBox_->setObjectName("log");
  roverSummary_ = new QPlainTextEdit(client_);
  roverSummary_->setObjectName("roverSummary");
  roverSummary_->setReadOnly(true);
  roverSummary_->setFocusPolicy(Qt::NoFocus);  // shown without taking the focus
  roverSummary_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  roverSummary_->hide();
  connectProjectTree();
}

void MainWindow::connectToolbar() {
  Toolbar& t = *toolbar_;
  connect(t.workMode, &QComboBox::activated, this,
          [this](int index) { command([this, index] { changeWorkMode(index); }); });
  connect(t.connectButton, &IconButton::clicked, this, [this] { command([this] { shell_.toggle(); }); });
  connect(t.importRover, &QPushButton::clicked, this,
          [this] { command([this] { projectMenus_->pickRoverImport(); }); });
  connect(t.fitAll, &IconButton::clicked, this, [this] { command([this] { shell_.fit(); }); });
  connect(t.demo, &IconButton::clicked, this, [this] { command([this] { shell_.loadDemo(100000); }); });
  connect(t.connectionSettings, &IconButton::clicked, this,
          [this] { command([this] { connectionDialog(); }); });
  connect(t.plotSettings, &IconButton::clicked, this,
          [this] { command([this] { plotSettingsDialog(); }); });
  connect(t.correction, &IconButton::clicked, this,
          [this] { command([this] { correctionDialog(); }); });
  connect(t.messages, &IconButton::clicked, this, [this] { command([this] { messagesDialog(); }); });
  connect(t.record, &IconButton::clicked, this,
          [this] { command([this] { shell_.toggleRecording(); }); });
  connect(t.viewSelect, &QComboBox::activated, this, [this](int index) {
    command([this, index] { shell_.setSNRMode(index == 1); });
  });
  ReplayBar& r = *t.replay;
  connect(r.play, &IconButton::clicked, this, [this] { command([this] { shell_.replayPlayPause(); }); });
  connect(r.restart, &IconButton::clicked, this, [this] { command([this] { shell_.replayRestart(); }); });
  connect(r.speedBox, &QComboBox::currentIndexChanged, this,
          [this] { command([this] { shell_.replaySpeed(toolbar_->replay->speed()); }); });
}

void MainWindow::layout() {
  // Widgets are placed in layout units times scale_, but the canvas needs device pixels, hence the
  // device pixel ratio.
  const qreal ratio = client_->devicePixelRatioF();
  width_ = client_->width() / scale_;
  height_ = client_->height() / scale_;
  PlotModel& plots = shell_.state().plots;
  const bool rover = shell_.state().roverPlotShown;
  const MainPanes panes = mainPanes(width_, height_, rover);
  // The plot model learns the right pane's width, which is 0 while the rover plot is shown.
  plots.rightWidth = panes.right.W();
  // Remembered so enable can tell when the rover plot was shown or hidden since this layout.
  roverLaidOut_ = rover;

  toolbar_->layoutFor(width_, scale_);
  toolbar_->viewSelect->setVisible(!rover);
  const QFont ui = graphics::UIFont(13 * scale_, client_);
  auto place = [&](QWidget* w, const ControlRect& r) { placeWidget(w, {r.x, r.y, r.w, r.h}, scale_, ui); };
  place(fitHorizontal_, placeControl(Placed::FitHorizontal, width_, height_, panes));
  place(fitVertical_, placeControl(Placed::FitVertical, width_, height_, panes));
  place(signalScrollBar_, placeControl(Placed::SignalScrollBar, width_, height_, panes));
  fitHorizontal_->setScale(scale_);
  fitVertical_->setScale(scale_);
  const ControlRect log = placeControl(Placed::LogBox, width_, height_, panes);
  placeWidget(logBox_, {log.x, log.y, log.w, log.h}, scale_, graphics::MonoFont(12 * scale_, client_));
  statusBar_->layoutFor(width_, height_, scale_);
  const SidebarContext sidebar = shell_.sidebar(sidebar_->projectsTab());
  sidebar_->layoutFor(panes.sidebar, scale_, sidebar);
  // Kept so enable lays out again only when the shell's sidebar context changes.
  sidebarShown_ = sidebar;

  // The fit buttons belong to the position panels.
  fitHorizontal_->setVisible(!plots.signalMode && !rover);
  fitVertical_->setVisible(!plots.signalMode && !rover);
  // The scroll bar replaces the fit buttons in signal mode, and none of them show over the rover
  // plot.
  signalScrollBar_->setVisible(plots.signalMode && !rover);
  syncRoverSummary();

  // A zero-sized client is skipped. The canvas is sized in device pixels at 96 * scale * ratio
  // dots per inch, for example 144 at scale 1.5 and ratio 1.
  if (canvas_ && client_->width() >= 1 && client_->height() >= 1) {
    if (tervik::Error err = canvas_->Resize(static_cast<std::uint32_t>(client_->width() * ratio),
                                            static_cast<std::uint32_t>(client_->height() * ratio),
                                            static_cast<float>(96 * scale_ * ratio))) {
      // A failed resize is shown as the shell's message and does not stop the layout.
      shell_.state().message = err.Text();
    }
  }
}

void MainWindow::start() {
  // Layout runs before enable because enable compares against the sidebar and rover state that
  // layout records.
  layout();
  enable();
  const Options& opt = shell_.options();
  shell_.ppk().refreshProjects();
  const config::AppConfig& saved = shell_.state().settings.saved;
  if (saved.AutoPPKCore) {
    shell_.ppk().startCoreCheck(shell_.toolDirectory(), saved.RTKLIBRemote,
                                std::string(config::RTKLIBArchiveSHA256()));
  }
  if (opt.Demo) shell_.loadDemo(opt.DemoPoints);
  if (opt.Connect) shell_.toggle();
  // enable runs again after the demo and connect actions, which change the control states.
  enable();
  timer_.start(100);
  // A verification run draws at the start-up size (1180 x 790 layout units), never maximized,
  // whatever the saved setting says, so that its frame times and snapshot compare between runs.
  const bool verifying = opt.Duration > tervik::Duration::zero() || !opt.Snapshot.empty();
  if (shell_.state().settings.saved.UI.Maximized && !verifying) {
    showMaximized();
  } else {
    show();
  }
  // repaint draws synchronously, so the first frame exists before start returns.
  client_->repaint();
  if (!opt.Analysis.empty()) {
    // Deferred with a zero timer so the modal analysis dialog opens from the event loop, after
    // start has returned.
    QTimer::singleShot(0, this, [this] { analysisDialog(shell_.options().Analysis); });
  }
}

void MainWindow::finish() {
  // The tick stops first so no tick reaches the shell after it has finished.
  timer_.stop();
  shell_.finish();
  if (canvas_) {
    canvas_->Close();
    // Resetting canvas_ makes a later call, such as the one from the destructor, skip the canvas.
    canvas_.reset();
  }
}

void MainWindow::command(const std::function<void()>& action) {
  // The configuration is copied before and after the action so that any setting the action changed
  // is saved here.
  const config::AppConfig before = appConfig();
  action();
  const config::AppConfig after = appConfig();
  if (!(before == after)) saveOrWarn(after);
  enable();
  client_->update();
}

void MainWindow::enable() {
  const ControlStates c = shell_.controls();
  toolbar_->apply(c);
  statusBar_->setConnection(c.connection);
  connectAction_->setEnabled(c.connectMenuEnabled);
  const PlotModel& plots = shell_.state().plots;
  // The index is written only when it differs, so a combo box that already matches is left
  // untouched.
  if (toolbar_->viewSelect->currentIndex() != (plots.signalMode ? 1 : 0)) {
    toolbar_->viewSelect->setCurrentIndex(plots.signalMode ? 1 : 0);
  }
  syncFitButtons();
  sidebar_->setLivePosition(livePositionText(shell_.livePosition(tervik::Time::Now())));
  // A change of mode, recording, tab or busy state moves the sidebar's controls and its help.
  if (shell_.sidebar(sidebar_->projectsTab()) != sidebarShown_ ||
      roverLaidOut_ != shell_.state().roverPlotShown ||
      (!roverLaidOut_ && fitHorizontal_->isHidden() != plots.signalMode)) {
    layout();
  }
  syncRoverSummary();
}

void MainWindow::syncFitButtons() {
  fitHorizontal_->setChecked(shell_.state().plots.centerLatest);
  fitVertical_->setChecked(shell_.state().plots.autoVertical);
}

void MainWindow::syncSignalScrollBar() {
  const ScrollBarState bar = shell_.state().signalScroll.bar();
  // Blocks valueChanged while the bar is set, so these writes do not call scrollTo back.
  const QSignalBlocker quiet(signalScrollBar_);
  // Qt counts the page outside the range: its last position is the largest offset.
  signalScrollBar_->setRange(0, std::max(0, bar.rangeMax - bar.page + 1));
  signalScrollBar_->setPageStep(bar.page);
  signalScrollBar_->setValue(bar.position);
  signalScrollBar_->setEnabled(bar.enabled);
}

void MainWindow::updateAxisChecks() {
  for (std::size_t j = 0; j < 3; ++j) axisActions_[j]->setChecked(shell_.state().plots.axes[j]);
}

void MainWindow::changeWorkMode(int index) {
  // Out-of-range indexes fall to the nearest of the three modes.
  shell_.changeWorkMode(static_cast<WorkMode>(std::clamp(index, 0, 2)));
  toolbar_->setConnectionInfo(shell_.state().settings.connection.Description());
  // A new mode can change the connection text and the sidebar, so everything is laid out again.
  layout();
}

void MainWindow::tick() {
  const tervik::Time now = tervik::Time::Now();
  statusBar_->updateProgress(shell_.state().progress.view());
  toolbar_->updateHover(QCursor::pos());
  // The shell advances at the replay speed currently shown in the toolbar.
  shell_.tick(now, toolbar_->replay->speed());
  // A project tree finished in the background replaces the sidebar's tree when it is taken.
  if (auto tree = shell_.ppk().takeTree()) sidebar_->setProjectTree(*tree);
  enable();
  statusBar_->setStatus(shell_.statusLine(now));
  flushLog();
  statusBar_->icon->update();
  client_->update();

  // With the analysis window open, it closes itself and then the main window.
  if (shell_.closeDue(now) && !analysisOpen_) {
    timer_.stop();
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void MainWindow::flushLog() { logBox_->append(shell_.state().eventLog.Drain()); }

void MainWindow::recordDrawingFailure(const tervik::Error& err) {
  // The failure is kept until the end of the run, and the status bar and message show it at once.
  renderError_ = err;
  shell_.state().message = err.Text();
  statusBar_->setStatus(err.Text());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // No tick runs while the window tears down its work.
  timer_.stop();
  // A running job, import or rover load is cancelled and waited for: the solver is killed and
  // its staging folder removed before the window goes.
  shell_.ppk().cancelAll();
  shell_.stopReplay();
  // The configuration also goes to saveOrWarn at close, not only after commands.
  saveOrWarn(appConfig());
  const Options& opt = shell_.options();
  // The snapshot is captured at close only when no analysis was requested; a failure is recorded
  // as the drawing failure.
  if (!opt.Snapshot.empty() && opt.Analysis.empty()) {
    if (tervik::Error err = capture(opt.Snapshot)) recordDrawingFailure(err);
  }
  event->accept();
}

}  // namespace korvex::ui
