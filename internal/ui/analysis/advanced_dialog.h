// "Trajectory and convergence": the modal dialog over the analysis window that edits the
// reference trajectory and the convergence thresholds. Its rules are AdvancedForm's; Apply keeps
// the dialog open with a warning while the form refuses.
#pragma once

#include <QDialog>

#include <array>

#include "internal/analysis/trajectory.h"
#include "internal/ui/analysis/advanced_form.h"
#include "internal/ui/analysis/analysis_model.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace korvex::ui {

class AdvancedDialog : public QDialog {
 public:
  AdvancedDialog(QWidget* parent, double scale, const AnalysisModel& model);

  // The accepted settings.
  const analysis::Advanced& value() const { return value_; }

 private:
  void sourceList();
  void apply();

  const AnalysisModel& model_;
  AdvancedForm form_;
  analysis::Advanced value_;
  QComboBox* file_ = nullptr;
  QComboBox* stream_ = nullptr;
  QCheckBox* utc_ = nullptr;
  std::array<QLineEdit*, 7> numbers_{};
};

}  // namespace korvex::ui
