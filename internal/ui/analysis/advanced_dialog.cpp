#include "internal/ui/analysis/advanced_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "internal/graphics/fonts.h"
#include "internal/ui/common/message_box.h"
#include "internal/ui/common/widget_geometry.h"
#include "internal/ui/dialogs/dialog_controls.h"

namespace korvex::ui {

AdvancedDialog::AdvancedDialog(QWidget* parent, double scale, const AnalysisModel& model)
    : QDialog(parent), model_(model), form_(model.advanced(), model.fileNames()), value_(model.advanced()) {
  setWindowTitle("Trajectory and convergence");
  setFixedSize(static_cast<int>(500 * scale), static_cast<int>(600 * scale));
  const QFont font = graphics::UIFont(12 * scale, this);
  auto place = [&](QWidget* w, double x, double y, double width, double h) {
    placeWidget(w, {x, y, width, h}, scale, font);
  };
  place(new QLabel("Reference trajectory file (optional)", this), 16, 16, 450, 20);
  file_ = new QComboBox(this);
  for (const std::string& item : form_.fileItems()) file_->addItem(qstr(item));
  file_->setCurrentIndex(form_.file);
  place(file_, 16, 40, 450, 26);
  place(new QLabel("Reference position stream", this), 16, 78, 450, 20);
  stream_ = new QComboBox(this);
  place(stream_, 16, 102, 450, 26);
  utc_ = new QCheckBox("Align by UTC (unchecked: relative elapsed time)", this);
  utc_->setChecked(form_.utc);
  place(utc_, 16, 140, 450, 24);
  for (std::size_t i = 0; i < numbers_.size(); ++i) {
    const double y = 38.0 * static_cast<double>(i);
    place(new QLabel(AdvancedForm::kLabels[i], this), 16, 183 + y, 280, 24);
    numbers_[i] = new QLineEdit(qstr(form_.numbers[i]), this);
    place(numbers_[i], 306, 180 + y, 160, 24);
  }
  place(new QLabel("Convergence requires known truth or a reference trajectory.", this), 16, 452, 460, 22);
  place(new QLabel("Gaps break continuity; recovery does not prove loss of lock.", this), 16, 476, 460, 22);
  auto* applyButton = new QPushButton("Apply", this);
  applyButton->setDefault(true);
  place(applyButton, 266, 518, 94, 28);
  auto* cancel = new QPushButton("Cancel", this);
  place(cancel, 372, 518, 94, 28);
  connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(file_, &QComboBox::currentIndexChanged, this, [this] { sourceList(); });
  sourceList();
}

void AdvancedDialog::sourceList() {
  form_.file = file_->currentIndex();
  form_.setStreams(model_.sourcesOf(form_.file - 1));
  stream_->clear();
  for (const std::string& s : form_.streams) stream_->addItem(qstr(s));
  stream_->setCurrentIndex(form_.stream);
}

void AdvancedDialog::apply() {
  form_.file = file_->currentIndex();
  form_.stream = stream_->currentIndex();
  form_.utc = utc_->isChecked();
  for (std::size_t i = 0; i < numbers_.size(); ++i) form_.numbers[i] = numbers_[i]->text().toStdString();
  auto value = form_.apply();
  if (!value) return warn(this, "Analysis settings", value.error().Text());
  value_ = *value;
  accept();
}

}  // namespace korvex::ui
