/*
 * Builds the Correction dialog's widgets and leaves the decisions to CorrectionForm. Save and
 * Connect pass the current field values to the form and show a warning when it reports a failure.
 * refresh() asks the form for a CorrectionView that sets which widgets are enabled, the connect
 * button's text, the state, counter and GGA labels, and the monitor log. It runs on a 250 ms timer
 * and after each change of source, log-to-file or monitor, so the view follows both edits and the
 * connection's progress.
 */
#include "internal/ui/dialogs/correction_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>

#include "internal/ui/common/message_box.h"
#include "internal/ui/dialogs/dialog_controls.h"

namespace korvex::ui {

CorrectionDialog::CorrectionDialog(QWidget* parent, double scale,
                                   const source::CorrectionConfig& initial,
                                   CorrectionForm::Window window)
    : QDialog(parent), form_(std::move(window)), scale_(scale) {
  setObjectName("correctionDialog");
  setWindowTitle("Correction");
  const CorrectionFields f = correctionFields(initial);
  DialogControls c(this, scale);
  // Returns the same pointer with its own type, so each member keeps its concrete widget type.
  auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  c.label("Source", {20, 22, 76, 20});
  // Index 0 is NTRIP and index 1 is TCP; fields() reads index 1 back as tcp.
  source_ = named(c.combo({{"NTRIP", "TCP"}, f.tcp ? 1 : 0, ""}, false, {104, 18, 176, 100}), "source");
  tls_ = named(c.check("TLS", f.tls, {368, 18, 152, 24}), "tls");
  c.label("Server", {20, 58, 76, 20});
  host_ = named(c.edit(f.host, {104, 54, 228, 24}, 5), "host");
  c.label("Port", {344, 58, 40, 20});
  port_ = named(c.edit(f.port, {392, 54, 128, 24}, 5), "port");
  // Only digits can be typed into the port field.
  port_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), port_));
  c.label("Mountpoint", {20, 94, 80, 20});
  mountpoint_ = named(c.edit(f.mountpoint, {104, 90, 416, 24}, 5), "mountpoint");
  c.label("User", {20, 130, 76, 20});
  user_ = named(c.edit(f.user, {104, 126, 176, 24}, 5), "user");
  c.label("Password", {292, 130, 72, 20});
  password_ = named(c.edit(f.password, {368, 126, 152, 24}, 5), "password");
  password_->setEchoMode(QLineEdit::Password);
  sendGGA_ = named(c.check("Send GGA", f.sendGGA, {104, 158, 140, 24}), "sendGGA");
  gga_ = named(c.label("", {250, 162, 270, 20}), "gga");
  logToFile_ = named(c.check("Log to file", f.logToFile, {20, 190, 140, 28}), "logToFile");
  mixedLog_ = named(c.check("Mixed log", f.mixedLog, {164, 190, 104, 28}), "mixedLog");
  save_ = named(c.button("Save", {20, 226, 80, 28}), "save");
  connect_ = named(c.button("Connect", {108, 226, 104, 28}), "connect");
  state_ = named(c.label("", {224, 230, 296, 22}), "state");
  counters_ = named(c.label("", {20, 264, 500, 20}), "counters");
  monitorShown_ = named(c.check("Monitor", false, {20, 286, 104, 28}), "monitorShown");
  monitor_ = named(new QPlainTextEdit(this), "monitor");
  monitor_->setReadOnly(true);
  monitor_->setStyleSheet("QPlainTextEdit { background: white; color: rgb(32, 32, 32); }");
  // The monitor is not made by DialogControls, so it is positioned with place() to get the same
  // scaling.
  c.place(monitor_, {20, 324, 500, 70});
  close_ = named(c.button("Close", {432, 286, 88, 28}), "close");

  connect(save_, &QPushButton::clicked, this, [this] { report(form_.save(fields())); });
  // Connect refreshes straight away so the button and state change without waiting for the next
  // timer tick.
  connect(connect_, &QPushButton::clicked, this, [this] {
    report(form_.connectOrDisconnect(fields()));
    refresh();
  });
  connect(source_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  connect(logToFile_, &QCheckBox::toggled, this, [this] { refresh(); });
  connect(monitorShown_, &QCheckBox::toggled, this, [this] {
    layoutMonitor();
    refresh();
  });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
  // The layout is set before the first refresh, and the timer starts only after everything is
  // connected.
  layoutMonitor();
  refresh();
  timer_.start(250);
  host_->setFocus();
}

CorrectionFields CorrectionDialog::fields() const {
  // Positional initialisation, so the order must match CorrectionFields' members: tcp, host, port,
  // mountpoint, user, password, tls, sendGGA, logToFile, mixedLog.
  return {source_->currentIndex() == 1,
          host_->text().toStdString(),
          port_->text().toStdString(),
          mountpoint_->text().toStdString(),
          user_->text().toStdString(),
          password_->text().toStdString(),
          tls_->isChecked(),
          sendGGA_->isChecked(),
          logToFile_->isChecked(),
          mixedLog_->isChecked()};
}

void CorrectionDialog::report(const CorrectionFailure& failed) {
  if (failed) warn(this, "Correction", failed.err.Text());
}

void CorrectionDialog::refresh() {
  const CorrectionView v = form_.refresh(fields());
  // sourceEnabled also governs Save; the NTRIP-only fields follow ntripEnabled.
  for (QWidget* w : std::initializer_list<QWidget*>{source_, host_, port_, sendGGA_, save_}) {
    w->setEnabled(v.sourceEnabled);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{mountpoint_, user_, password_, tls_}) {
    w->setEnabled(v.ntripEnabled);
  }
  logToFile_->setEnabled(v.logToFileEnabled);
  mixedLog_->setEnabled(v.mixedLogEnabled);
  // The form can force "Mixed log" off, for instance when it should not stay checked after its
  // enabling condition changes.
  if (v.uncheckMixedLog) mixedLog_->setChecked(false);
  connect_->setEnabled(v.connectEnabled);
  connect_->setText(qstr(v.connectText));
  state_->setText(qstr(v.state));
  counters_->setText(qstr(v.counters));
  gga_->setText(qstr(v.gga));
  // The log text is built only while the monitor is visible; a hidden monitor keeps its last text.
  if (monitorShown_->isChecked()) {
    std::string text;
    for (const std::string& line : v.log) {
      if (!text.empty()) text += "\n";
      text += line;
    }
    // Replacing the text resets the scroll position, so it is done only when the log changed, not
    // on every 250 ms tick. It then scrolls to the newest line.
    if (text != monitorText_) {
      monitorText_ = text;
      monitor_->setPlainText(qstr(text));
      monitor_->verticalScrollBar()->setValue(monitor_->verticalScrollBar()->maximum());
    }
  }
}

void CorrectionDialog::layoutMonitor() {
  const bool shown = monitorShown_->isChecked();
  monitor_->setVisible(shown);
  // Coordinates are in unscaled units. For example, at scale 1.5 with the monitor shown, Close
  // moves to y 630 and the dialog becomes 810 x 669.
  close_->move(close_->x(), static_cast<int>((shown ? 420 : 286) * scale_));
  setFixedSize(static_cast<int>(540 * scale_), static_cast<int>((shown ? 446 : 332) * scale_));
}

}  // namespace korvex::ui
