/*
 * Offline analysis dialog: Qt widgets collect the settings as text and indexes, AnalysisModel does
 * all parsing and computation, and a canvas paints the charts from the model. Each user action
 * first copies the widgets into model_.fields with readFields, then calls the model, then pushes
 * fields and report back with showModel, so the model is the one place state lives. File and
 * session loads run in loader_, which a 100 ms timer polls. tick hands a finished load to
 * finishLoad and, in verification mode, triggers the automatic snapshot, report and close. Buttons
 * carry numeric ids that command dispatches on.
 */
#include "internal/ui/analysis/analysis_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "internal/graphics/fonts.h"
#include "internal/ui/analysis/advanced_dialog.h"
#include "internal/ui/analysis/chart_painter.h"
#include "internal/ui/common/file_dialog.h"
#include "internal/ui/common/widget_geometry.h"
#include "internal/ui/dialogs/dialog_controls.h"

namespace korvex::ui {
namespace {

// Fills the caller's vector and returns it, so the filter list outlives the call; "All files" is
// always last, which exportTo relies on when inserting map formats before it.
const std::vector<FileFilter>& filtersFor(const std::string& pattern, std::vector<FileFilter>& keep) {
  keep = {{"Files", pattern}, {"All files", "*.*"}};
  return keep;
}

// Signals are blocked so repopulating does not fire currentIndexChanged and recompute; a selection
// past the end of the list leaves nothing selected.
void fill(QComboBox* box, const std::vector<std::string>& values, int selected) {
  const QSignalBlocker block(box);
  box->clear();
  for (const std::string& v : values) box->addItem(qstr(v));
  box->setCurrentIndex(selected < static_cast<int>(values.size()) ? selected : -1);
}

void select(QComboBox* box, int index) {
  const QSignalBlocker block(box);
  box->setCurrentIndex(index < box->count() ? index : -1);
}

void setText(QLineEdit* edit, const std::string& text) {
  const QSignalBlocker block(edit);
  // Identical text is not set again, so an edit in progress is not replaced.
  if (edit->text().toStdString() != text) edit->setText(qstr(text));
}

}  // namespace

// The checkbox is set from the file's own declaration before load, because load reads it through
// readFields into the load options.
AnalysisWindow::AnalysisWindow(QWidget* parent, Host host) : QDialog(parent), host_(std::move(host)) {
  setObjectName("analysis");
  setWindowTitle(QString::fromUtf8("Korvex \u2014 Offline analysis"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setModal(true);
  client_ = new ClientArea(*this, this);
  client_->setScale(host_.scale);
  build();
  resize(static_cast<int>(1180 * host_.scale), static_cast<int>(840 * host_.scale));
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  timer_.start(100);
  showModel();
  if (!host_.startPath.empty()) {
    ellipsoidal_->setChecked(posDeclaresEllipsoidal(host_.startPath));
    load(host_.startPath);
  }
}

// The timer stops first so tick cannot poll the loader during teardown; the canvas is closed
// explicitly.
AnalysisWindow::~AnalysisWindow() {
  timer_.stop();
  loader_.cancel();
  if (canvas_) canvas_->Close();
}

// Coordinates are in unscaled units, and placeWidget applies the scale and font. Buttons route
// their id to command, and combos call their handler on every index change.
void AnalysisWindow::build() {
  const double s = host_.scale;
  const QFont font = graphics::UIFont(12 * s, this);
  auto place = [&](QWidget* w, double x, double y, double width, double h) {
    placeWidget(w, {x, y, width, h}, s, font);
    return w;
  };
  auto label = [&](const char* text, double x, double y, double w, double h) {
    place(new QLabel(QString::fromUtf8(text), client_), x, y, w, h);
  };
  auto button = [&](const char* text, int id, double x, double y, double w, double h) {
    auto* b = new QPushButton(QString::fromUtf8(text), client_);
    b->setObjectName(QString::number(id));
    place(b, x, y, w, h);
    connect(b, &QPushButton::clicked, this, [this, id] { command(id); });
    return b;
  };
  auto edit = [&](int id, const char* text, double x, double y, double w, double h) {
    auto* e = new QLineEdit(QString::fromUtf8(text), client_);
    e->setObjectName(QString::number(id));
    place(e, x, y, w, h);
    return e;
  };
  auto combo = [&](double y, std::initializer_list<const char*> items, std::function<void(int)> changed) {
    auto* c = new QComboBox(client_);
    for (const char* item : items) c->addItem(QString::fromUtf8(item));
    place(c, 12, y, 314, 26);
    connect(c, &QComboBox::currentIndexChanged, this, [changed = std::move(changed)](int i) { changed(i); });
    return c;
  };
  // Shared handler for the combos whose change needs a full recompute: reads every field, updates
  // and redraws.
  auto recompute = [this](int) {
    readFields();
    model_.update();
    showModel();
  };

  open_ = button("Open / Add file", 614, 12, 10, 150, 28);
  // This button has no id; it cancels the loader directly and restores both buttons.
  cancelLoad_ = new QPushButton("Cancel load", client_);
  place(cancelLoad_, 176, 10, 150, 28);
  cancelLoad_->setEnabled(false);
  connect(cancelLoad_, &QPushButton::clicked, this, [this] {
    loader_.cancel();
    open_->setEnabled(true);
    cancelLoad_->setEnabled(false);
    model_.show("Load cancelled");
    showModel();
  });
  label("UTC start date (optional)", 12, 44, 150, 18);
  startDate_ = edit(625, "", 12, 63, 150, 24);
  ellipsoidal_ = new QCheckBox(".pos ellipsoidal H", client_);
  place(ellipsoidal_, 170, 62, 160, 24);
  label("File", 12, 95, 310, 18);
  // Changing the file changes the model's selection, and refill then repopulates the stream and
  // signal lists that depend on it.
  file_ = combo(114, {}, [this](int i) {
    readFields();
    model_.selectData(i);
    refill();
  });
  label("Position stream", 12, 145, 310, 18);
  stream_ = combo(164, {}, recompute);
  label("Signal (source / system / satellite / ID)", 12, 195, 310, 18);
  signal_ = combo(214, {}, recompute);
  label("Reference", 12, 245, 310, 18);
  reference_ = combo(264,
                     {"AvePos (dispersion)", "StartPos (relative)", "EndPos (relative)",
                      "Known truth (absolute error)"},
                     recompute);
  label("Latitude", 12, 295, 100, 18);
  label("Longitude", 119, 295, 100, 18);
  label("Ellip. H (m)", 226, 295, 100, 18);
  lat_ = edit(605, "0", 12, 314, 100, 24);
  lon_ = edit(606, "0", 119, 314, 100, 24);
  heightField_ = edit(607, "0", 226, 314, 100, 24);
  label("From (s)", 12, 346, 100, 18);
  label("To (s)", 119, 346, 100, 18);
  label("Gap > (s)", 226, 346, 100, 18);
  from_ = edit(608, "0", 12, 365, 100, 24);
  to_ = edit(609, "0", 119, 365, 100, 24);
  gap_ = edit(610, "2", 226, 365, 100, 24);
  label("Position quality filter", 12, 397, 310, 18);
  quality_ = combo(416, {"All", "RTK Fixed", "RTK Float", "DGPS / SBAS", "PPP", "Single"}, recompute);
  label("H limit (m; 0 off)", 12, 448, 150, 18);
  label("V limit (m; 0 off)", 176, 448, 150, 18);
  hLimit_ = edit(623, "0", 12, 467, 150, 24);
  vLimit_ = edit(624, "0", 176, 467, 150, 24);
  button("Apply range / reference", 622, 12, 500, 314, 28);
  label("Replay time (s)", 12, 539, 150, 18);
  replayTime_ = edit(612, "0", 12, 558, 150, 24);
  button("Seek replay (paused)", 613, 176, 558, 150, 24);
  label("Chart mode", 12, 593, 310, 18);
  chartMode_ = combo(612,
                     {"Linked position / ENU / SNR / sky", "Horizontal error distribution",
                      "C/N0 by elevation (5 deg)", "Compare files (relative elapsed time)"},
                     recompute);
  button("Positions CSV", 615, 12, 646, 150, 26);
  button("Signal CSV", 621, 176, 646, 150, 26);
  button("Summary JSON", 616, 12, 679, 150, 26);
  button("Charts PNG", 617, 176, 679, 150, 26);
  button("Save session", 618, 12, 712, 150, 26);
  button("Open session", 619, 176, 712, 150, 26);
  button("Trajectory / convergence...", 627, 12, 745, 314, 26);
  report_ = new QPlainTextEdit(client_);
  report_->setReadOnly(true);
  place(report_, 346, 520, 790, 230);
}

// Copies every widget into the fields. startDate_ and ellipsoidal_ are only read here, never
// written back by showModel.
void AnalysisWindow::readFields() {
  AnalysisFields& f = model_.fields;
  f.startDate = startDate_->text().toStdString();
  f.ellipsoidal = ellipsoidal_->isChecked();
  f.source = stream_->currentIndex();
  f.signal = signal_->currentIndex();
  f.reference = reference_->currentIndex();
  f.quality = quality_->currentIndex();
  f.chartMode = chartMode_->currentIndex();
  f.lat = lat_->text().toStdString();
  f.lon = lon_->text().toStdString();
  f.height = heightField_->text().toStdString();
  f.from = from_->text().toStdString();
  f.to = to_->text().toStdString();
  f.gap = gap_->text().toStdString();
  f.hLimit = hLimit_->text().toStdString();
  f.vLimit = vLimit_->text().toStdString();
  f.replayTime = replayTime_->text().toStdString();
}

// The file, stream and signal lists after the loaded files or the selection changed.
void AnalysisWindow::refill() {
  // fill blocks signals, so refilling does not recompute; showModel then draws the report once.
  fill(file_, model_.fileNames(), model_.selected());
  fill(stream_, model_.sources(), model_.fields.source);
  fill(signal_, model_.signalKeys(), model_.fields.signal);
  showModel();
}

// Pushes the fields into the widgets with signals blocked, so no handler fires back; the file
// list, start date and checkbox are left as they are.
void AnalysisWindow::showModel() {
  const AnalysisFields& f = model_.fields;
  select(stream_, f.source);
  select(signal_, f.signal);
  select(reference_, f.reference);
  select(quality_, f.quality);
  select(chartMode_, f.chartMode);
  setText(lat_, f.lat);
  setText(lon_, f.lon);
  setText(heightField_, f.height);
  setText(from_, f.from);
  setText(to_, f.to);
  setText(gap_, f.gap);
  setText(hLimit_, f.hLimit);
  setText(vLimit_, f.vLimit);
  setText(replayTime_, f.replayTime);
  report_->setPlainText(qstr(reportText()));
  client_->update();
}

std::string AnalysisWindow::reportText() const {
  std::string text;
  const std::vector<std::string> lines = model_.reportLines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// A false error is ignored. Otherwise the message becomes the report text, and in verification
// mode only the first error is kept in runError_.
void AnalysisWindow::error(const tervik::Error& err) {
  if (!err) return;
  model_.show(err.Text());
  if (host_.verification && !runError_) runError_ = err;
  showModel();
}

void AnalysisWindow::command(int id) {
  // Reads the widgets first so every command sees the current text.
  readFields();
  switch (id) {
    case 613: {
      auto jump = model_.seek();
      if (!jump) return error(jump.error());
      // An empty result means nothing to jump to, as for a .pos file, and the window stays open;
      // otherwise the jump is stored for the host and the dialog closes.
      if (*jump) {
        jump_ = std::move(**jump);
        close();
      }
      return;
    }
    case 614: {
      std::vector<FileFilter> keep;
      const std::string pattern = "*.nmea;*.log;*.bin;*.rtcm;*.rtcm3;*.pos";
      load(fileDialogWithFilter(this, false, "Open full GNSS file", pattern, filtersFor(pattern, keep)));
      return;
    }
    case 615:
    case 616:
    case 617:
    case 618:
    case 621: return exportTo(id);
    case 619: return openSession();
    // The false return of a refused update is not checked here; the refusal appears in the report.
    case 622:
      model_.update();
      return showModel();
    case 627: return advancedDialog();
    default: return;
  }
}

void AnalysisWindow::load(const std::string& path) {
  // An empty path, a cancelled dialog for example, or a load already running does nothing.
  if (path.empty() || loader_.running()) return;
  readFields();
  // Date and file-limit checks run before any reading starts; both buttons stay swapped until
  // finishLoad or Cancel load.
  auto options = model_.loadOptions();
  if (!options) return error(options.error());
  model_.show("Reading full file and building time index...");
  open_->setEnabled(false);
  cancelLoad_->setEnabled(true);
  showModel();
  loader_.loadFile(path, *options);
}

void AnalysisWindow::openSession() {
  // Unlike load, no load options are checked; the session carries its own settings.
  if (loader_.running()) return;
  std::vector<FileFilter> keep;
  const std::string path =
      fileDialogWithFilter(this, false, "Open analysis session (*.json)", "*.json", filtersFor("*.json", keep));
  if (path.empty()) return;
  model_.show("Restoring session and verifying source hashes...");
  open_->setEnabled(false);
  cancelLoad_->setEnabled(true);
  showModel();
  loader_.loadSession(path);
}

void AnalysisWindow::tick() {
  if (loader_.running()) {
    // poll hands over a finished load once. Until then, progress is shown only when the total size
    // is known, and only the report text is refreshed, not the other widgets.
    if (std::optional<AnalysisLoad> done = loader_.poll()) {
      finishLoad(std::move(*done));
    } else {
      const auto [read, total] = loader_.progress();
      if (total > 0) {
        model_.show(fmt::format("Reading full file and building time index... {:.0f}% of {:.1f} MB",
                                100.0 * static_cast<double>(read) / static_cast<double>(total),
                                static_cast<double>(total) / 1e6));
        report_->setPlainText(qstr(reportText()));
      }
    }
  }
  // Runs every tick; it returns at once unless its conditions hold.
  automaticReport();
}

void AnalysisWindow::finishLoad(AnalysisLoad load) {
  // The buttons are restored before the error check, so a failed load re-enables Open.
  open_->setEnabled(true);
  cancelLoad_->setEnabled(false);
  if (load.err) return error(load.err);
  model_.show("");
  // A session replaces files and settings through restore; a plain file is added to those already
  // loaded.
  if (load.session) {
    model_.restore(std::move(load.files), *load.session);
  } else {
    model_.addDataset(std::move(load.data));
  }
  refill();
}

void AnalysisWindow::automaticReport() {
  // Runs once, only in verification mode, only while no load is running, and only when the host
  // reports that closing is due.
  if (!host_.verification || autoReported_ || loader_.running() || !host_.closeDue || !host_.closeDue()) return;
  autoReported_ = true;
  auto fail = [this](const tervik::Error& err) {
    if (err && !runError_) runError_ = err;
  };
  if (!host_.snapshot.empty()) {
    // Snapshot and report paths go through the same export path rules as user exports; the first
    // failure is kept for the host. The window closes whatever happens.
    tervik::Error err = checkedPath(host_.snapshot);
    if (!err) err = captureCharts(model_, width_, height_, host_.scale, host_.snapshot);
    fail(err);
  }
  if (!host_.report.empty()) {
    tervik::Error err = checkedPath(host_.report);
    if (!err) err = model_.exportSummary(host_.report, host_.build);
    fail(err);
  }
  close();
}

tervik::Error AnalysisWindow::checkedPath(const std::string& path) const {
  // Without a host callback, no files count as in use.
  return model_.checkExportPath(path, host_.filesInUse ? host_.filesInUse() : std::vector<std::string>{});
}

void AnalysisWindow::exportTo(int id) {
  struct Save {
    int id;
    const char* title;
    const char* pattern;
  };
  // Title and file pattern of each export, keyed by button id; command passes only these five ids.
  static constexpr std::array<Save, 5> kSaves{{
      {615, "Save selected positions (*.csv)", "*.csv"},
      {621, "Save selected signal history (*.csv)", "*.csv"},
      {616, "Save analysis summary (*.json)", "*.json"},
      {617, "Save analysis charts (*.png)", "*.png"},
      {618, "Save reproducible analysis session (*.json)", "*.json"},
  }};
  const Save* save = nullptr;
  for (const Save& s : kSaves) {
    if (s.id == id) save = &s;
  }
  // Every export first needs the model to be ready. Positions additionally need at least one
  // selected epoch, so the dialog is not opened for an empty export.
  if (tervik::Error err = model_.exportReady()) return error(err);
  if (id == 615 && (!model_.result() || model_.result()->Selected == 0)) {
    return error(tervik::Error::New("no positions to export"));
  }
  std::vector<FileFilter> keep;
  filtersFor(save->pattern, keep);
  if (id == 615) {
    // The positions also go out as map tracks; the chosen name's extension picks the format.
    keep.insert(keep.end() - 1, {{"GeoJSON", "*.geojson"}, {"KML", "*.kml"}, {"GPX", "*.gpx"}});
  }
  const std::string path = fileDialogWithFilter(this, true, save->title, save->pattern, keep);
  if (path.empty()) return;
  tervik::Error err = checkedPath(path);
  if (!err) {
    switch (id) {
      case 615: err = model_.exportPositions(path); break;
      case 621: err = model_.exportSignals(path); break;
      case 616: err = model_.exportSummary(path, host_.build); break;
      case 617: err = captureCharts(model_, width_, height_, host_.scale, path); break;
      default: err = model_.saveSession(path); break;
    }
  }
  if (err) return error(err);
  // A session save shows no "Saved:" message.
  if (id != 618) {
    model_.show("Saved: " + path);
    showModel();
  }
}

void AnalysisWindow::advancedDialog() {
  AdvancedDialog dialog(this, host_.scale, model_);
  if (dialog.exec() != QDialog::Accepted) return;
  // Reads the fields first so the model applies the advanced settings together with the current
  // field text.
  readFields();
  model_.setAdvanced(dialog.value());
  showModel();
}

void AnalysisWindow::paintClient() {
  // Tiny sizes are skipped. The canvas is created lazily on first paint, at device pixel size with
  // a dpi of 96 × scale × ratio, e.g. 288 at scale 1.5 on a ratio-2 screen.
  if (width_ < 10 || height_ < 10) return;
  if (!canvas_) {
    const qreal ratio = client_->devicePixelRatioF();
    auto canvas = graphics::Canvas::NewWindow(client_, static_cast<std::uint32_t>(client_->width() * ratio),
                                              static_cast<std::uint32_t>(client_->height() * ratio),
                                              static_cast<float>(96 * host_.scale * ratio));
    if (!canvas) return error(canvas.error());
    canvas_.emplace(std::move(*canvas));
  }
  if (tervik::Error err = canvas_->Begin()) return error(err);
  paintAnalysis(*canvas_, model_, width_, height_);
  if (tervik::Error err = canvas_->End()) error(err);
}

void AnalysisWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Keeps the client area filling the dialog.
  client_->setGeometry(rect());
}

void AnalysisWindow::resizeClient() {
  // Width and height are kept in unscaled units, e.g. 1770 px at scale 1.5 gives 1180. The report
  // box and canvas are fitted to the new size.
  width_ = client_->width() / host_.scale;
  height_ = client_->height() / host_.scale;
  const AnalysisLayout layout = analysisLayout(width_, height_);
  placeWidget(report_, {layout.report.L, layout.report.T, layout.report.W(), layout.report.H()}, host_.scale);
  if (canvas_) {
    const qreal ratio = client_->devicePixelRatioF();
    if (tervik::Error err = canvas_->Resize(static_cast<std::uint32_t>(client_->width() * ratio),
                                            static_cast<std::uint32_t>(client_->height() * ratio),
                                            static_cast<float>(96 * host_.scale * ratio))) {
      error(err);
    }
  }
  client_->update();
}

void AnalysisWindow::mousePress(double x, double y) {
  readFields();
  // Shift is read from the global keyboard state. A press outside the charts, or in histogram
  // mode, returns false and changes nothing.
  const bool shift = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
  if (!model_.press(x, y, shift)) return;
  // The mouse is grabbed during a drag so the release arrives even outside the client area.
  if (model_.dragging()) client_->grabMouse();
  showModel();
}

void AnalysisWindow::mouseRelease(double x, double) {
  // Only a drag started by mousePress ends here. The fields are read before release, which writes
  // From and To.
  if (!model_.dragging()) return;
  client_->releaseMouse();
  readFields();
  model_.release(x);
  showModel();
}

void AnalysisWindow::mouseCaptureLost() {
  // Losing the grab ends the drag without applying an interval.
  model_.cancelDrag();
}

void AnalysisWindow::closeEvent(QCloseEvent* event) {
  // Stops polling and cancels any load in progress before the dialog closes.
  timer_.stop();
  loader_.cancel();
  event->accept();
  QDialog::closeEvent(event);
}

}  // namespace korvex::ui
