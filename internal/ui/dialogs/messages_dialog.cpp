/*
 * Builds the messages dialog's fixed layout, forwards every click to MessagesForm, and then
 * repaints the widgets from the form's view. The form holds all the state, and refresh only copies
 * its view onto the widgets. A 100 ms timer also calls refresh, so a finished poll or set shows
 * its result and enables the controls again without any signal from the background task.
 */
#include "internal/ui/dialogs/messages_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "internal/ui/dialogs/dialog_controls.h"

namespace korvex::ui {

MessagesDialog::MessagesDialog(QWidget* parent, double scale, std::shared_ptr<source::Session> session)
    : QDialog(parent), form_(std::move(session)) {
  setObjectName("messagesDialog");
  setWindowTitle("Messages");
  DialogControls c(this, scale);
  c.resize(600, 292);
  auto* nmea = new QGroupBox("NMEA", this);
  c.place(nmea, {20, 12, 560, 52});
  auto* rtcm = new QGroupBox("RTCM3", this);
  c.place(rtcm, {20, 76, 560, 126});
  c.label("Raw measurement (MSM7)", {34, 96, 240, 20});
  c.label("Ephemeris", {34, 146, 200, 20});
  // These are the RTCM column labels; the MSM7 row and the ephemeris row both reuse them.
  static constexpr const char* kSystems[] = {"GPS", "GLO", "GAL", "QZSS", "BDS"};
  const MessagesView first = form_.refresh();
  for (std::size_t i = 0; i < form_.definitions().size(); ++i) {
    const std::string& name = form_.definitions()[i].Name;
    // There are five columns, 109 units apart, so index 7 sits at 34 + 2 × 109 = 252.
    const double x = 34 + 109.0 * static_cast<double>(i % 5);
    // Indices 0..4 go to row 32 inside the NMEA group, 5..9 to the MSM7 row at 118, and 10..14 to
    // the ephemeris row at 168.
    const double y = i < 5 ? 32 : i < 10 ? 118 : 168;
    // NMEA boxes show the message name. RTCM boxes show only the system, because (i - 5) % 5 maps
    // both 5..9 and 10..14 onto the same five labels.
    QCheckBox* box = c.check(i < 5 ? name : kSystems[(i - 5) % 5], first.checked[i], {x, y, 100, 22});
    box->setObjectName(QString::fromStdString("message" + name));
    box->setToolTip(QString::fromStdString(form_.definitions()[i].Description));
    // The index is captured by value. The form records the tick as a change, and the refresh then
    // enables Set.
    connect(box, &QCheckBox::clicked, this, [this, i](bool on) {
      form_.toggle(i, on);
      refresh();
    });
    boxes_.push_back(box);
  }
  poll_ = c.button("Poll", {24, 222, 76, 28});
  poll_->setObjectName("poll");
  set_ = c.button("Set", {108, 222, 76, 28});
  set_->setObjectName("set");
  flash_ = c.check("Save config to flash", true, {202, 222, 240, 28});
  flash_->setObjectName("flash");
  close_ = c.button("Close", {492, 222, 84, 28});
  close_->setObjectName("close");
  status_ = c.label("", {24, 260, 552, 24});
  status_->setObjectName("status");

  connect(poll_, &QPushButton::clicked, this, [this] { start(true); });
  connect(set_, &QPushButton::clicked, this, [this] { start(false); });
  connect(close_, &QPushButton::clicked, this, &MessagesDialog::reject);
  connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
  refresh();
  // This polls every 100 ms for a finished transaction.
  timer_.start(100);
  poll_->setFocus();
}

void MessagesDialog::reject() {
  // Otherwise the close request is dropped and the dialog stays open.
  if (form_.idle()) QDialog::reject();
}

void MessagesDialog::start(bool poll) {
  // A started transaction is shown at once with its status text and disabled controls; after a
  // refused start the view is left to the timer.
  if (form_.start(poll, flash_->isChecked())) refresh();
}

void MessagesDialog::refresh() {
  const MessagesView v = form_.refresh();
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    boxes_[i]->setChecked(v.checked[i]);
    boxes_[i]->setEnabled(v.boxEnabled[i]);
  }
  poll_->setEnabled(v.pollEnabled);
  set_->setEnabled(v.setEnabled);
  flash_->setEnabled(v.flashEnabled);
  close_->setEnabled(v.closeEnabled);
  status_->setText(QString::fromStdString(v.status));
}

}  // namespace korvex::ui
