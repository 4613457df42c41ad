/*
 * Builds the plot settings dialog from the current configuration and turns OK into a saved
 * configuration. The constructor reads the configuration once, keeps its plot options in options_
 * and fills the widgets through plotSettingsTexts. updateMode then fits the layout to the chosen
 * origin. A 200 ms timer keeps "Get current position" enabled only while the window reports a
 * position. OK reads the texts on top of options_, saves through the window's callback and
 * replaces options_ only after that save succeeds.
 */
#include "internal/ui/dialogs/plot_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "internal/ui/common/message_box.h"
#include "internal/ui/dialogs/dialog_controls.h"
#include "internal/ui/dialogs/plot_settings_form.h"

namespace korvex::ui {

PlotSettingsDialog::PlotSettingsDialog(QWidget* parent, double scale, Window window)
    : QDialog(parent), w_(std::move(window)), scale_(scale) {
  setObjectName("plotSettingsDialog");
  setWindowTitle("Settings");
  const config::AppConfig now = w_.appConfig();
  options_ = now.Plot;
  // An origin value that matches no choice gives index -1, so the box starts with no item selected
  // and OK refuses until one is chosen.
  const PlotSettingsTexts t = plotSettingsTexts(options_, now.AutoPPKCore);

  DialogControls c(this, scale);
  c.label("Position origin", {5, 20, 190, 20});
  Choices origins;
  for (const auto& [label, value] : kOriginChoices) origins.items.emplace_back(label);
  origins.selected = t.origin;
  origin_ = c.combo(origins, false, {5, 43, 128, 120});
  origin_->setObjectName("origin");
  description_ = c.label("", {5, 73, 190, 36});
  description_->setWordWrap(true);
  getPosition_ = c.button("Get current position", {5, 76, 128, 24});
  getPosition_->setObjectName("getPosition");
  const char* labels[] = {"lat:", "lon:", "h:"};
  const std::string* texts[] = {&t.lat, &t.lon, &t.h};
  const double widths[] = {172, 172, 34};
  QLineEdit** fields[] = {&lat_, &lon_, &h_};
  // coordinates_ holds the labels at 0..2 and the fields at 3..5, so updateMode can show or hide
  // all six at once; the rows are 26 units apart.
  for (int k = 0; k < 3; ++k) {
    coordinates_[k] = c.label(labels[k], {5, 110.0 + 26 * k, 31, 18});
    *fields[k] = c.edit(*texts[k], {43, 107.0 + 26 * k, widths[k], 22}, 2);
    coordinates_[3 + k] = *fields[k];
  }
  lat_->setObjectName("lat");
  lon_->setObjectName("lon");
  h_->setObjectName("h");
  c.label("RT buffer (points)", {225, 20, 105, 20});
  rtBuffer_ = c.edit(t.rtBuffer, {337, 17, 98, 24}, 0);
  rtBuffer_->setObjectName("rtBuffer");
  autoDownload_ = c.check("Automatically download PPK core", t.autoDownload, {225, 76, 210, 24});
  autoDownload_->setObjectName("autoDownload");
  ok_ = c.button("OK", {242, 193, 85, 28});
  ok_->setObjectName("ok");
  ok_->setDefault(true);
  cancel_ = c.button("Cancel", {335, 193, 85, 28});

  connect(origin_, &QComboBox::currentIndexChanged, this, [this] { updateMode(); });
  // This fills only the coordinate texts, nothing is saved before OK. Without a position the texts
  // stay as they are and the button is disabled at once.
  connect(getPosition_, &QPushButton::clicked, this, [this] {
    if (auto p = w_.position()) {
      PlotSettingsTexts filled;
      fillPosition(filled, p->Lat, p->Lon, p->H);
      lat_->setText(qstr(filled.lat));
      lon_->setText(qstr(filled.lon));
      h_->setText(qstr(filled.h));
    }
    updatePositionButton();
  });
  connect(ok_, &QPushButton::clicked, this, [this] { ok(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(&timer_, &QTimer::timeout, this, [this] { updatePositionButton(); });
  // Both are called once here so the layout and the button state fit the first origin before any
  // signal or timer tick.
  updateMode();
  updatePositionButton();
  timer_.start(200);
  origin_->setFocus();
}

void PlotSettingsDialog::updateMode() {
  const int index = origin_->currentIndex();
  const bool llh = index == kOriginLLH;
  for (QWidget* w : coordinates_) w->setVisible(llh);
  getPosition_->setVisible(llh);
  description_->setText(qstr(std::string(originDescription(index))));
  // Positions are scaled like all other geometry. At scale 1.5 the Lat/Lon/H layout puts the
  // buttons at y 289 and sizes the dialog 660 by 361.
  const double y = llh ? 193 : 117;
  ok_->move(ok_->x(), static_cast<int>(y * scale_));
  cancel_->move(cancel_->x(), static_cast<int>(y * scale_));
  setFixedSize(static_cast<int>(440 * scale_), static_cast<int>((llh ? 241 : 165) * scale_));
}

void PlotSettingsDialog::updatePositionButton() { getPosition_->setEnabled(w_.position().has_value()); }

void PlotSettingsDialog::ok() {
  PlotSettingsTexts t;
  t.origin = origin_->currentIndex();
  t.lat = lat_->text().toStdString();
  t.lon = lon_->text().toStdString();
  t.h = h_->text().toStdString();
  t.rtBuffer = rtBuffer_->text().toStdString();
  // The texts are read on top of options_, so fields the form does not hold keep their values.
  auto next = readPlotOptions(options_, t);
  tervik::Error err = next ? tervik::Error{} : next.error();
  if (!err) {
    config::AppConfig c = w_.appConfig();
    c.Plot = *next;
    c.AutoPPKCore = autoDownload_->isChecked();
    // A successful read is followed by the save, and the save's error takes its place, so a parse
    // error and a failed save reach the same warning.
    err = w_.save(c);
  }
  if (err) {
    warn(this, "Plot settings", err.Text());
    return;
  }
  // This runs only after both steps succeeded; on any error the dialog stays open with the
  // previous options.
  options_ = *next;
  accept();
}

}  // namespace korvex::ui
